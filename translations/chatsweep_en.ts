<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConfigForm</name>
    <message>
        <source>清理设置</source>
        <translation>Cleaning settings</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>参与清理</source>
        <translation>Include in cleaning</translation>
    </message>
    <message>
        <source>保留天数</source>
        <translation>Keep for</translation>
    </message>
    <message>
        <source>例如 30</source>
        <translation>e.g. 30</translation>
    </message>
    <message>
        <source>天</source>
        <translation>days</translation>
    </message>
    <message>
        <source>更早的图片、文件和视频会移到回收站</source>
        <translation>Older items go to the Recycle Bin</translation>
    </message>
    <message>
        <source>清理内容</source>
        <translation>Clean</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>图片缓存</source>
        <translation>Picture cache</translation>
    </message>
    <message>
        <source>选择账号，设置保留天数和清理内容</source>
        <translation>Choose an account, how long to keep its items and what to clean</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>手动选择微信的数据目录（WeChat Files）</source>
        <translation>Choose WeChat&apos;s data folder (WeChat Files) by hand</translation>
    </message>
    <message>
        <source>保存并关闭</source>
        <translation>Save and close</translation>
    </message>
    <message>
        <source>预计释放</source>
        <translation>Would free</translation>
    </message>
    <message>
        <source>微信清理助手标志</source>
        <translation>chatsweep logo</translation>
    </message>
    <message>
        <source>选择文件夹(&amp;F)</source>
        <translation>Choose &amp;folder</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭窗口，不保存修改（Esc）</source>
        <translation>Close the window without saving changes (Esc)</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>保存并关闭(&amp;S)</source>
        <translation>&amp;Save and close</translation>
    </message>
    <message>
        <source>自动清理</source>
        <translation>Clean automatically</translation>
    </message>
    <message>
        <source>按每个参与清理的账号自己的保留天数，定期把过期内容移到回收站</source>
        <translation>Regularly moves what has expired to the trash, for every account that takes part, each with its own age limit</translation>
    </message>
</context>
<context>
    <name>ConfigWindow</name>
    <message>
        <source>加载配置文件成功</source>
        <translation>Settings loaded</translation>
    </message>
    <message>
        <source>更新配置文件成功</source>
        <translation>Settings saved</translation>
    </message>
    <message>
        <source>默认位置没有微信，请自定义位置</source>
        <translation>WeChat is not at its default place; please choose its folder</translation>
    </message>
    <message>
        <source>请选择正确的文件夹！一般是WeChat Files文件夹。</source>
        <translation>Please choose the right folder! It is usually the WeChat Files folder.</translation>
    </message>
    <message>
        <source>读取路径成功！</source>
        <translation>Folder read!</translation>
    </message>
    <message>
        <source>选择微信数据目录</source>
        <translation>Choose WeChat&apos;s data folder</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>图片缓存</source>
        <translation>Picture cache</translation>
    </message>
    <message>
        <source>不清理</source>
        <translation>not cleaned</translation>
    </message>
    <message>
        <source>%1个</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>无法估算</source>
        <translation>Cannot estimate</translation>
    </message>
    <message>
        <source>正在估算...</source>
        <translation>Estimating...</translation>
    </message>
    <message>
        <source>共%1</source>
        <translation>%1 in all</translation>
    </message>
    <message>
        <source>共%1（本账号未参与清理）</source>
        <translation>%1 in all (this account is not included in cleaning)</translation>
    </message>
    <message>
        <source>配置文件写入失败：%1</source>
        <translation>Could not write the settings file: %1</translation>
    </message>
    <message>
        <source>没有找到微信账号：%1 中没有账号，请选择微信数据文件夹</source>
        <translation>No WeChat account found: %1 holds no account; please choose the WeChat data folder</translation>
    </message>
    <message>
        <source>保留天数须是1到36500之间的整数，请修改后再保存</source>
        <translation>Days to keep must be a whole number from 1 to 36500; please correct it, then save</translation>
    </message>
    <message>
        <source>修改还没有保存。放弃这些修改并关闭吗？</source>
        <translation>Your changes are not saved. Discard them and close?</translation>
    </message>
    <message>
        <source>放弃修改</source>
        <translation>Discard changes</translation>
    </message>
    <message>
        <source>继续编辑</source>
        <translation>Keep editing</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>每天</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>每周</source>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>每月</source>
        <translation>Monthly</translation>
    </message>
    <message>
        <source>自动清理</source>
        <translation>Clean automatically</translation>
    </message>
    <message>
        <source>这台电脑上不能设置自动清理：%1</source>
        <translation>Automatic cleaning cannot be set up on this computer: %1</translation>
    </message>
    <message>
        <source>读不出自动清理的设置：%1</source>
        <translation>The automatic cleaning setting cannot be read: %1</translation>
    </message>
    <message>
        <source>自动清理没有更改：%1</source>
        <translation>Automatic cleaning was not changed: %1</translation>
    </message>
</context>
<context>
    <name>MainForm</name>
    <message>
        <source>微信清理助手</source>
        <translation>chatsweep</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>把过期的图片、文件和视频移到回收站，随时可以还原</source>
        <translation>Moves old media to the Recycle Bin, where you can restore it</translation>
    </message>
    <message>
        <source>准备就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>把上次清理移入回收站的文件放回原处</source>
        <translation>Puts what the last clean moved to the Recycle Bin back where it was</translation>
    </message>
    <message>
        <source>微信清理助手标志</source>
        <translation>chatsweep logo</translation>
    </message>
    <message>
        <source>微信清理助手插图</source>
        <translation>chatsweep illustration</translation>
    </message>
    <message>
        <source>开始清理(&amp;C)</source>
        <translation>&amp;Clean up</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>撤销上次清理(&amp;U)</source>
        <translation>&amp;Undo last clean</translation>
    </message>
    <message>
        <source>清理进度</source>
        <translation>Cleaning progress</translation>
    </message>
    <message>
        <source>列出上次清理中未能移动的项目和原因</source>
        <translation>List the items the last clean could not move, and why</translation>
    </message>
    <message>
        <source>详情(&amp;D)</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>过去每次清理移走了什么，哪些没能移动、为什么</source>
        <translation>What each past clean moved, and what could not be moved and why</translation>
    </message>
    <message>
        <source>历史(&amp;H)</source>
        <translation>&amp;History</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>配置文件不存在！请单击“设置”创建配置文件</source>
        <translation>No settings file yet! Click “Settings” to create one</translation>
    </message>
    <message>
        <source>正在清理中...</source>
        <translation>Cleaning...</translation>
    </message>
    <message>
        <source>清理失败，请检查配置文件后重试</source>
        <translation>Cleaning failed; please check the settings and try again</translation>
    </message>
    <message>
        <source>设置窗口无法打开，请检查ui/config.ui</source>
        <translation>The settings window cannot open; please check ui/config.ui</translation>
    </message>
    <message>
        <source>已经准备好，可以开始了！</source>
        <translation>All set, you can start!</translation>
    </message>
    <message>
        <source>没有需要清理的文件</source>
        <translation>Nothing to clean</translation>
    </message>
    <message>
        <source>微信正在运行，它打开的文件无法移动。请先退出微信，再按一次开始清理。</source>
        <translation>WeChat is running, and the files it holds open cannot be moved. Quit WeChat first, then press Clean up again.</translation>
    </message>
    <message>
        <source>清理未完成：已移入回收站%1个，%2个未能移动。</source>
        <translation>Cleaning incomplete: %1 moved to the Recycle Bin, %2 could not be moved.</translation>
    </message>
    <message>
        <source>本次共清理文件%1个，文件夹%2个。请前往回收站检查并清空。</source>
        <translation>Cleaned up — files: %1, folders: %2. Check them in the Recycle Bin, then empty it.</translation>
    </message>
    <message>
        <source>保存设置后，这里会显示可清理的空间</source>
        <translation>Once the settings are saved, the space a clean would free shows here</translation>
    </message>
    <message>
        <source>可清理：文件%1个，文件夹%2个，共%3</source>
        <translation>To clean — files: %1, folders: %2, %3 in all</translation>
    </message>
    <message>
        <source>已移入回收站：共%1</source>
        <translation>Moved to the Recycle Bin: %1 in all</translation>
    </message>
    <message>
        <source>正在估算可清理的空间...</source>
        <translation>Estimating the space a clean would free...</translation>
    </message>
    <message>
        <source>无法估算</source>
        <translation>Cannot estimate</translation>
    </message>
    <message>
        <source>没有可撤销的清理</source>
        <translation>No clean to undo</translation>
    </message>
    <message>
        <source>已放回文件%1个，文件夹%2个。</source>
        <translation>Put back — files: %1, folders: %2.</translation>
    </message>
    <message>
        <source>原处已有同名项%1个</source>
        <translation>%1 whose place is taken</translation>
    </message>
    <message>
        <source>已不在回收站%1个</source>
        <translation>%1 no longer in the Recycle Bin</translation>
    </message>
    <message>
        <source>无法移动%1个</source>
        <translation>%1 that could not be moved</translation>
    </message>
    <message>
        <source>%1个未能放回：%2。</source>
        <translation> %1 not put back: %2.</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>正在撤销上次清理...</source>
        <translation>Undoing the last clean...</translation>
    </message>
    <message>
        <source>撤销失败：清理记录无法读取或更新</source>
        <translation>Undo failed: the record of the clean cannot be read or updated</translation>
    </message>
    <message>
        <source>%1盘</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>%1没有回收站，未移动任何文件。</source>
        <translation>%1 has no Recycle Bin. Nothing was moved.</translation>
    </message>
    <message>
        <source>无法得知%1回收站还剩多少空间（需要%2），未移动任何文件。</source>
        <translation>Cannot tell how much room the Recycle Bin of %1 has left (%2 needed). Nothing was moved.</translation>
    </message>
    <message>
        <source>%1回收站空间不足：需要%2，只剩%3。未移动任何文件。</source>
        <translation>Not enough room in the Recycle Bin of %1: %2 needed, %3 left. Nothing was moved.</translation>
    </message>
    <message>
        <source>未清理的账号%1个：%2</source>
        <translation>Accounts not cleaned: %1 (%2)</translation>
    </message>
    <message>
        <source>已跳过 %1 个无法识别的文件夹</source>
        <translation>Unrecognised folders skipped: %1</translation>
    </message>
    <message>
        <source>没有权限（原文件夹）</source>
        <translation>No permission (in the item&apos;s own folder)</translation>
    </message>
    <message>
        <source>没有权限（回收站）</source>
        <translation>No permission (in the Recycle Bin)</translation>
    </message>
    <message>
        <source>文件正在使用</source>
        <translation>The file is in use</translation>
    </message>
    <message>
        <source>回收站已满或磁盘空间不足</source>
        <translation>The Recycle Bin or its disk is full</translation>
    </message>
    <message>
        <source>路径太长</source>
        <translation>The path is too long</translation>
    </message>
    <message>
        <source>是链接，未跟随</source>
        <translation>It is a link, not followed</translation>
    </message>
    <message>
        <source>文件夹在扫描后被替换，未跟随</source>
        <translation>Its folder was replaced after the scan, not followed</translation>
    </message>
    <message>
        <source>回收站不肯接收，只能彻底删除，已保留原处</source>
        <translation>The Recycle Bin would only delete it for good; left in place</translation>
    </message>
    <message>
        <source>无法移入回收站</source>
        <translation>It could not be moved to the Recycle Bin</translation>
    </message>
    <message>
        <source>清理未完成：已移入回收站%1个，%2个未能移动，%3个未处理。</source>
        <translation>Cleaning incomplete: %1 moved to the Recycle Bin, %2 could not be moved, %3 more were not tried.</translation>
    </message>
    <message>
        <source>另有%1个已不存在。</source>
        <translation> %1 more no longer existed.</translation>
    </message>
    <message>
        <source>%1：</source>
        <translation>%1: </translation>
    </message>
    <message>
        <source>账号%1：</source>
        <translation>Account %1:</translation>
    </message>
    <message>
        <source>原因：%1</source>
        <translation>Why: %1</translation>
    </message>
    <message>
        <source>此账号其余%1个未处理，仍在原处。</source>
        <translation>%1 more items of this account were not tried and are still in place.</translation>
    </message>
    <message>
        <source>另一个chatsweep正在清理或撤销，请等它结束后再试。</source>
        <translation>Another chatsweep is cleaning or undoing. Please try again when it has finished.</translation>
    </message>
    <message>
        <source>上次清理没有未能移动的项目</source>
        <translation>The last clean left nothing unmoved</translation>
    </message>
    <message>
        <source>未能移动的项目</source>
        <translation>Items not moved</translation>
    </message>
    <message>
        <source>上次清理中，以下项目未能移入回收站，仍在原处：</source>
        <translation>The last clean could not move these items to the Recycle Bin; they are still in place:</translation>
    </message>
    <message>
        <source>回收站无法使用</source>
        <translation>The Recycle Bin cannot be used</translation>
    </message>
    <message>
        <source>清理历史无法读取：%1</source>
        <translation>The history of cleans cannot be read: %1</translation>
    </message>
    <message>
        <source>未移动任何项目：%1个已不存在。</source>
        <translation>Nothing was moved: %1 no longer existed.</translation>
    </message>
    <message>
        <source>清理历史</source>
        <translation>History of cleans</translation>
    </message>
    <message>
        <source>还没有清理过</source>
        <translation>No clean yet</translation>
    </message>
    <message>
        <source>在窗口中清理</source>
        <translation>cleaned in the window</translation>
    </message>
    <message>
        <source>从命令行清理</source>
        <translation>cleaned from the command line</translation>
    </message>
    <message>
        <source>自动清理</source>
        <translation>scheduled clean</translation>
    </message>
    <message>
        <source>%1  %2：移走%3项，%4</source>
        <translation>%1  %2: %3 items moved, %4</translation>
    </message>
    <message>
        <source>，%1处未能移动</source>
        <translation>, %1 could not be moved</translation>
    </message>
    <message>
        <source>%1：%2项，%3</source>
        <translation>%1: %2 items, %3</translation>
    </message>
    <message>
        <source>%1 未能移动（%2项留在原处）：%3</source>
        <translation>%1 could not move (%2 items left in place): %3</translation>
    </message>
    <message>
        <source>%1  %2：没有运行（%3）</source>
        <translation>%1  %2: did not run (%3)</translation>
    </message>
    <message>
        <source>微信正在运行，它的文件正在使用中</source>
        <translation>WeChat was running, its files in use</translation>
    </message>
    <message>
        <source>清理历史读取失败：%1</source>
        <translation>The history of cleans cannot be read: %1</translation>
    </message>
    <message>
        <source>已停止：没有移动任何项目。</source>
        <translation>Stopped: nothing was moved.</translation>
    </message>
    <message>
        <source>已停止：已移入回收站%1个（%2），其余%3个留在原处。</source>
        <translation>Stopped: %1 items (%2) moved to the Recycle Bin; the other %3 stay where they were.</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>已处理%1/%2项，%3/%4</source>
        <translation>%1 of %2 items, %3 of %4</translation>
    </message>
    <message>
        <source>正在停止：%1</source>
        <translation>Stopping: %1</translation>
    </message>
    <message>
        <source>已停止：没有放回任何项目。</source>
        <translation>Stopped: nothing was put back.</translation>
    </message>
    <message>
        <source>已停止：%1其余的仍在回收站，可再次撤销。</source>
        <translation>Stopped: %1 The rest are still in the Recycle Bin and can be undone again.</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>配置文件有错误：%1 第%2行第%3列。请修正或删除该文件后重新打开设置</source>
        <translation>The settings file has an error: %1, line %2, column %3. Correct or delete the file, then open Settings again</translation>
    </message>
    <message>
        <source>配置文件无法使用：%1。请修正或删除该文件后重新打开设置</source>
        <translation>The settings file cannot be used: %1. Correct or delete the file, then open Settings again</translation>
    </message>
</context>
</TS>
