// Windows: the Recycle Bin through the shell's IFileOperation, one operation
// per batch, with a progress sink that refuses every deletion for good and
// judges each item by its own result.  Where IFileOperation is not
// implemented (Wine), SHFileOperationW one item at a time, with flags that
// make the shell ask before it would delete anything for good.  Either way
// any dialog the shell opens during our call is answered "No" before it
// shows (NoDialogs), so no answer of the user can lose a file.

#include "recyclebin.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

// windows.h first: the shell's headers need its types.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <QString>

#include "error.h"
#include "itemsize.h"
#include "refusal.h"
#include "shellguard.h"
#include "shellverdict.h"

static_assert(ShellVerdict::recycleFlag == TSF_DELETE_RECYCLE_IF_POSSIBLE,
              "the verdict must look for the shell's own recycle flag");

namespace {

// The shell's paths stop short of MAX_PATH, unless they are "\\?\" ones
// and the system takes those (longPathsTaken()).
constexpr std::size_t shellPathLimit = MAX_PATH - 1;

// What the shell is asked for.  No UI: a deletion for good is refused by the
// sink instead of being confirmed, and errors come back as results; early
// failure stops the operation at the first item that fails, as the batch
// ends there anyway.  FOF_WANTNUKEWARNING too: should the shell decide on a
// deletion for good after the sink's veto (the flags may change during the
// operation), it has to ask, and NoDialogs answers "No".
constexpr DWORD operationFlags
    = FOF_NO_UI | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING | FOFX_RECYCLEONDELETE | FOFX_EARLYFAILURE;

// SHFileOperationW, for one item: silent while it recycles, but
// FOF_WANTNUKEWARNING makes it ask before deleting anything for good even
// with FOF_NOCONFIRMATION; declined (or with no screen to ask on) the call
// comes back aborted and the item stays.
constexpr FILEOP_FLAGS fallbackFlags = FOF_NO_UI | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;

// Every refusal says why, decided here where the shell's answer is known.
[[noreturn]] void refuse(const std::string &path, const std::string &why,
                         RefusalKind kind = RefusalKind::Other)
{
    throw Refused(kind, "cannot move " + path + " to the recycle bin: " + why);
}

std::string utf8(const wchar_t *text, std::size_t length)
{
    if (length == 0)
        return std::string();
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), result.data(), size, nullptr, nullptr);
    return result;
}

std::string utf8(const std::wstring &text)
{
    return utf8(text.data(), text.size());
}

std::string hex(HRESULT code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
    return text;
}

// The system's text for a result code, with the code itself.
std::string describe(HRESULT code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
        message.pop_back();
    return message.empty() ? hex(code) : utf8(message) + " (" + hex(code) + ")";
}

// Whether the shell's IFileOperation takes "\\?\" paths longer than
// MAX_PATH: Windows 10 1607 (build 14393) and later, with long paths
// enabled for the machine.  The build is read from ntdll, which tells the
// truth whatever the program's manifest says.
bool longPathsTaken()
{
    static const bool taken = [] {
        using GetVersion = LONG(WINAPI *)(OSVERSIONINFOW *);
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const auto getVersion = ntdll ? reinterpret_cast<GetVersion>(reinterpret_cast<void *>(
                                    GetProcAddress(ntdll, "RtlGetVersion")))
                                      : nullptr;
        OSVERSIONINFOW version = {};
        version.dwOSVersionInfoSize = sizeof version;
        if (!getVersion || getVersion(&version) != 0 || version.dwMajorVersion < 10
            || version.dwBuildNumber < 14393)
            return false;
        DWORD enabled = 0;
        DWORD size = sizeof enabled;
        return RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                            L"LongPathsEnabled", RRF_RT_REG_DWORD, nullptr, &enabled, &size)
            == ERROR_SUCCESS
            && enabled != 0;
    }();
    return taken;
}

// A path as the shell takes it: wide, with backslashes, absolute, and short
// enough, or (with `longAllowed`, where the system takes them) longer with
// the "\\?\" prefix.  Throws Error otherwise; nothing is ever cut short.
std::wstring shellPath(const std::string &path, bool longAllowed = false)
{
    if (path.empty())
        refuse(path, "empty path");
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                         int(path.size()), nullptr, 0);
    if (size <= 0)
        refuse(path, "the path is not valid UTF-8");
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(),
                        size);
    for (wchar_t &c : wide) {
        if (c == L'/')
            c = L'\\';
    }
    const bool drive = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
    const bool share = wide.size() >= 3 && wide[0] == L'\\' && wide[1] == L'\\' && wide[2] != L'?';
    if (!drive && !share)
        refuse(path, "not an absolute path");
    // A trailing separator names the folder itself.
    while (wide.size() > 3 && wide.back() == L'\\')
        wide.pop_back();
    if (wide.size() > shellPathLimit) {
        if (longAllowed && longPathsTaken())
            return drive ? L"\\\\?\\" + wide : L"\\\\?\\UNC\\" + wide.substr(2);
        refuse(path,
               "the path is " + std::to_string(wide.size())
                   + " characters long; the shell takes at most " + std::to_string(shellPathLimit)
                   + (longAllowed ? " here" : " in this way"),
               RefusalKind::PathTooLong);
    }
    return wide;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// COM for the calling thread, for as long as it lives; a thread that has it
// already (Qt's GUI thread has) keeps its own.
class ComScope
{
public:
    ComScope()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    { }
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope &) = delete;
    ComScope &operator=(const ComScope &) = delete;
    // The shell's objects (IFileOperation above all) work in a
    // single-threaded apartment only.  RPC_E_CHANGED_MODE: the thread is in
    // the multi-threaded one, where only SHFileOperationW may be used.
    bool singleThreaded() const { return SUCCEEDED(m_result); }
    HRESULT result() const { return m_result; }

private:
    HRESULT m_result;
};

// An owned COM pointer.
template<typename T>
class Com
{
public:
    Com() = default;
    ~Com() { reset(); }
    Com(Com &&other) noexcept
        : m_p(other.m_p)
    {
        other.m_p = nullptr;
    }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    T **out()
    {
        reset();
        return &m_p;
    }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }

private:
    T *m_p = nullptr;
};

// Told of each item of a batch as it moves, by its position.
using Reported = std::function<void(std::size_t index, const Trashed &where)>;

// The shell's name for the recycled item, by which it can be put back.
std::string locationOf(IShellItem *item)
{
    wchar_t *name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))
        && FAILED(item->GetDisplayName(SIGDN_DESKTOPABSOLUTEPARSING, &name)))
        return std::string();
    std::string result = utf8(name, std::wcslen(name));
    CoTaskMemFree(name);
    return result;
}

// Hands what the shell reports on to the verdict, and each move on to the
// caller, as it happens.
class Sink : public IFileOperationProgressSink
{
public:
    Sink(const std::vector<Com<IShellItem>> &items, ShellVerdict &verdict, const Reported &moved,
         const Reported &announced)
        : m_items(items)
        , m_verdict(verdict)
        , m_moved(moved)
        , m_announced(announced)
    { }

    // A caller's exception is kept here and thrown again once the shell is
    // done, never through it.
    std::exception_ptr failure;

    // Lives on the stack for the operation; the reference count only
    // satisfies COM.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
            *object = static_cast<IFileOperationProgressSink *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem *item) override
    {
        const std::ptrdiff_t index = indexOf(item);
        if (!m_verdict.preDelete(index, flags))
            return E_ABORT;
        // Told before it moves, so that its line can come first.
        if (index >= 0 && m_announced) {
            try {
                m_announced(std::size_t(index), Trashed());
            } catch (...) {
                failure = std::current_exception();
                return E_ABORT;
            }
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem *item, HRESULT result,
                                             IShellItem *created) override
    {
        const std::ptrdiff_t index = indexOf(item);
        const bool goOn = m_verdict.postDelete(index, result, created != nullptr);
        if (index >= 0 && m_verdict.state(std::size_t(index)) == ShellVerdict::State::Moved) {
            try {
                Trashed where;
                where.file = locationOf(created);
                m_moved(std::size_t(index), where);
            } catch (...) {
                failure = std::current_exception();
                return E_ABORT;
            }
        }
        return goOn ? S_OK : E_ABORT;
    }

    // Anything but deleting is not asked for; should the shell try it, it
    // is refused.
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem *, LPCWSTR) override
    {
        return E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem *, IShellItem *, LPCWSTR) override
    {
        return E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem *, IShellItem *, LPCWSTR) override
    {
        return E_ABORT;
    }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem *, LPCWSTR) override { return E_ABORT; }

    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem *, LPCWSTR, HRESULT,
                                             IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem *, IShellItem *, LPCWSTR, HRESULT,
                                           IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem *, IShellItem *, LPCWSTR, HRESULT,
                                           IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem *, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                          IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

private:
    // The verdict takes items in turn only, so only the one in turn is
    // compared; anything else is unknown to it.
    std::ptrdiff_t indexOf(IShellItem *item) const
    {
        const std::size_t next = m_verdict.moved();
        if (!item || next >= m_items.size())
            return ShellVerdict::unknownItem;
        int order = 1;
        const HRESULT same = m_items[next]->Compare(
            item, SICHINT_CANONICAL | SICHINT_TEST_FILESYSPATH_IF_NOT_EQUAL, &order);
        return same == S_OK && order == 0 ? std::ptrdiff_t(next) : ShellVerdict::unknownItem;
    }

    const std::vector<Com<IShellItem>> &m_items;
    ShellVerdict &m_verdict;
    const Reported &m_moved;
    const Reported &m_announced;
    ULONG m_references = 1;
};

std::string whyText(const ShellVerdict::Failure &failure)
{
    switch (failure.why) {
    case ShellVerdict::Why::WouldDelete:
        return "the shell would delete it for good rather than recycle it; refused";
    case ShellVerdict::Why::ItemFailed:
        if (ShellVerdict::inUse(failure.code))
            return "it is in use by another program (close WeChat and try again): "
                + describe(failure.code);
        return describe(failure.code);
    case ShellVerdict::Why::NotRecycled:
        return "the shell reported it done (" + hex(failure.code)
            + ") but put nothing in the Recycle Bin";
    case ShellVerdict::Why::Unexpected:
        return "the shell reported an item out of turn; the batch was stopped";
    case ShellVerdict::Why::Cancelled:
        return failure.code ? "the operation ended early: " + describe(failure.code)
                            : std::string("the operation was aborted");
    case ShellVerdict::Why::NoReport:
        break;
    }
    return "the shell said nothing about it";
}

// What one batch moves: each item's path, and for items of the scan the
// check that nothing below its account folder is a link.
struct Batch
{
    std::vector<std::string> paths;
    std::vector<Item> items; // empty for a batch of bare paths
};

// Below the account folder nothing may be a link or junction: the shell
// follows them, so a folder swapped for one after the scan would lead the
// move elsewhere, and an item that is one is left alone, as the scan leaves
// it.  Not atomic with the move, which the shell makes by path; checked as
// late as the shell allows.  `checked` is the folder last found clean, so
// that the items of one folder cost one look each.
// Links are told by their reparse tag: a OneDrive file or folder has the
// reparse attribute too, and is moved like any other.
void refuseLinks(const Item &item, std::string &checked, bool longAllowed)
{
    const std::string path = item.path();
    // Unreadable is refused as a link is: a look that failed tells nothing.
    const auto isLink = [&path](const std::wstring &at) {
        std::uint32_t error = 0;
        const ReparseTag::Kind kind = kindAt(at, error);
        if (kind == ReparseTag::Kind::Unreadable)
            refuse(path,
                   "cannot tell whether " + utf8(at)
                       + " is a link: " + describe(HRESULT_FROM_WIN32(error)));
        return kind == ReparseTag::Kind::Link;
    };
    std::string folder(item.account);
    folder += '\\';
    folder += item.folder;
    if (folder != checked) {
        std::string partial(item.account);
        std::string_view rest = item.folder;
        while (!rest.empty()) {
            const std::size_t slash = std::min(rest.find('/'), rest.size());
            partial += '\\';
            partial.append(rest.data(), slash);
            // Each step in the item's own form, prefixed once past the
            // shell's limit: unprefixed, a long one would not be looked at.
            if (isLink(shellPath(partial, longAllowed)))
                refuse(path, "a link stands where a folder was", RefusalKind::Link);
            rest.remove_prefix(std::min(slash + 1, rest.size()));
        }
        checked = folder;
    }
    if (isLink(shellPath(path, longAllowed)))
        refuse(path, "it is a link", RefusalKind::Link);
}

// What a refusal adds about an item still in place: that it is in use, and
// that a dialog offering to delete it for good was answered "No".
std::string stayedText(const std::wstring &where, bool still, int answered)
{
    if (!still)
        return "; it is no longer in its place";
    std::string text = "; it is still in place";
    if (inUseAt(where))
        text += ", in use by another program (close WeChat and try again)";
    if (answered > 0)
        text += "; the shell offered to delete it for good and was answered no";
    return text;
}

// Why an item still in place stayed, as the user is told it: in use before
// all (the shell's own words mislead there), then a deletion for good
// declined, else `fallback`.  The shell may ask about an item no longer
// there too (Wine does): that answer says nothing of the bin.
RefusalKind stayedKind(const std::wstring &where, bool still, int answered, RefusalKind fallback)
{
    if (!still)
        return fallback;
    if (inUseAt(where))
        return RefusalKind::InUse;
    if (answered > 0)
        return RefusalKind::WouldDelete;
    return fallback;
}

RefusalKind kindOf(const ShellVerdict::Failure &failure, const std::wstring &where, bool still,
                   int answered)
{
    RefusalKind kind = RefusalKind::Other;
    switch (failure.why) {
    case ShellVerdict::Why::WouldDelete:
        kind = RefusalKind::WouldDelete;
        break;
    case ShellVerdict::Why::ItemFailed:
    case ShellVerdict::Why::Cancelled:
        kind = Refusals::ofShellResult(failure.code);
        break;
    case ShellVerdict::Why::NotRecycled:
    case ShellVerdict::Why::Unexpected:
    case ShellVerdict::Why::NoReport:
        break;
    }
    return stayedKind(where, still, answered, kind);
}

// SHFileOperationW's result: one of its own old codes, or a system error.
RefusalKind kindOfOperation(int result)
{
    switch (result) {
    case 0x78: // DE_ACCESSDENIEDSRC
        return RefusalKind::SourceDenied;
    case 0x79: // DE_PATHTOODEEP
        return RefusalKind::PathTooLong;
    default:
        return Refusals::ofShellResult(HRESULT_FROM_WIN32(DWORD(result)));
    }
}

} // namespace

namespace {

// Which folder stands at `path` (links followed: the account folder may be
// one, by the user's choice), by its volume and file index; nothing when it
// cannot be opened.
std::optional<std::array<DWORD, 3>> folderIdAt(const std::string &path)
{
    const HANDLE folder
        = CreateFileW(QString::fromStdString(path).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information = {};
    const bool read = GetFileInformationByHandle(folder, &information);
    CloseHandle(folder);
    if (!read)
        return std::nullopt;
    return std::array<DWORD, 3> {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                                 information.nFileIndexLow};
}

} // namespace

struct RecycleBin::Private
{
    // Unknown until the first batch has asked the shell.
    enum class Way { Unknown, FileOperation, OneByOne };
    Way way = Way::Unknown;
    // The account folders held from their scan, by their file IDs: the shell
    // takes paths, so each batch checks that its account's name still leads
    // to the folder that was scanned.
    std::map<std::string, std::array<DWORD, 3>> heldAccounts;
    // Set by moveBatch while a batch's items may be announced before they
    // move (IFileOperation only).
    Reported announced;

    void batch(const Batch &batch, const Reported &moved);
    void fileOperation(const Batch &batch, const Reported &moved);
    void oneByOne(const Batch &batch, const Reported &moved);
    Way findWay();
};

RecycleBin::RecycleBin()
    : d(new Private)
{ }

RecycleBin::~RecycleBin() = default;

Trashed RecycleBin::moveToTrash(const Item &item)
{
    Trashed where;
    d->batch({{item.path()}, {item}},
             [&](std::size_t, const Trashed &trashed) { where = trashed; });
    return where;
}

Trashed RecycleBin::moveToTrash(const std::string &path)
{
    Trashed where;
    d->batch({{path}, {}}, [&](std::size_t, const Trashed &trashed) { where = trashed; });
    return where;
}

void RecycleBin::holdAccountFolder(const std::string &account)
{
    const std::optional<std::array<DWORD, 3>> id = folderIdAt(account);
    const auto held = d->heldAccounts.find(account);
    if (held == d->heldAccounts.end()) {
        if (id)
            d->heldAccounts.emplace(account, *id);
        return;
    }
    if (!id || *id != held->second)
        throw Refused(RefusalKind::Changed,
                      "the account folder " + account + " changed while it was scanned");
}

void RecycleBin::moveBatch(const ItemList &files, const ItemList &folders, const Moved &moved)
{
    // Before anything of the account moves: a folder put in the scanned
    // one's place holds other things under the same names.
    const std::string &account = files.empty() ? folders.account() : files.account();
    const auto held = d->heldAccounts.find(account);
    if (held != d->heldAccounts.end() && (!files.empty() || !folders.empty())
        && folderIdAt(account) != std::optional<std::array<DWORD, 3>>(held->second)) {
        const Item first = files.empty() ? *folders.begin() : *files.begin();
        refuse(first.path(),
               "its account folder " + account + " is no longer the folder that was scanned");
    }
    Batch batch;
    batch.items.reserve(files.size() + folders.size());
    batch.paths.reserve(files.size() + folders.size());
    for (const ItemList *list : {&files, &folders}) {
        for (const Item &item : *list) {
            batch.items.push_back(item);
            batch.paths.push_back(item.path());
        }
    }
    struct Announcing
    {
        Reported &announced;
        ~Announcing() { announced = nullptr; }
    } announcing {d->announced};
    if (m_beforeMove) {
        d->announced = [&](std::size_t index, const Trashed &where) {
            m_beforeMove(batch.items[index], index >= files.size(), where);
        };
    }
    d->batch(batch, [&](std::size_t index, const Trashed &where) {
        moved(batch.items[index], index >= files.size(), where);
    });
}

RecycleBin::Private::Way RecycleBin::Private::findWay()
{
    if (way != Way::Unknown)
        return way;
    ComScope com;
    if (!com.singleThreaded()) {
        way = Way::OneByOne;
        return way;
    }
    Com<IFileOperation> operation;
    HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                      reinterpret_cast<void **>(operation.out()));
    if (SUCCEEDED(result))
        result = operation->SetOperationFlags(operationFlags);
    way = result == E_NOTIMPL ? Way::OneByOne : Way::FileOperation;
    return way;
}

void RecycleBin::Private::batch(const Batch &batch, const Reported &moved)
{
    if (batch.paths.empty())
        return;
    // Asked once, before any shell item is made: under Wine making them
    // costs more than the whole fallback.
    if (findWay() == Way::OneByOne)
        oneByOne(batch, moved);
    else
        fileOperation(batch, moved);
}

void RecycleBin::Private::fileOperation(const Batch &batch, const Reported &moved)
{
    const std::vector<std::string> &paths = batch.paths;
    ComScope com;
    if (!com.singleThreaded()) {
        oneByOne(batch, moved);
        return;
    }

    // Every item is checked before the shell sees any: one that cannot be
    // taken is the batch's end, and the ones before it still go.
    std::vector<Com<IShellItem>> items;
    items.reserve(paths.size());
    std::exception_ptr refusal;
    std::string checked;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        try {
            const std::wstring wide = shellPath(paths[i], true);
            if (!batch.items.empty())
                refuseLinks(batch.items[i], checked, true);
            Com<IShellItem> item;
            const HRESULT result = SHCreateItemFromParsingName(
                wide.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void **>(item.out()));
            if (FAILED(result))
                refuse(paths[i], describe(result), Refusals::ofShellResult(result));
            items.push_back(std::move(item));
        } catch (const Error &) {
            refusal = std::current_exception();
            break;
        }
    }
    const std::size_t usable = items.size();

    if (usable > 0) {
        Com<IFileOperation> operation;
        HRESULT result
            = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                               reinterpret_cast<void **>(operation.out()));
        if (SUCCEEDED(result))
            result = operation->SetOperationFlags(operationFlags);
        if (FAILED(result))
            refuse(paths.front(), "the shell cannot start a file operation: " + describe(result));

        ShellVerdict verdict(usable);
        Sink sink(items, verdict, moved, announced);
        DWORD cookie = 0;
        result = operation->Advise(&sink, &cookie);
        if (FAILED(result))
            refuse(paths.front(), "the shell takes no progress sink: " + describe(result));
        for (std::size_t i = 0; i < usable && SUCCEEDED(result); ++i)
            result = operation->DeleteItem(items[i].get(), nullptr);
        if (FAILED(result)) {
            operation->Unadvise(cookie);
            refuse(paths.front(), "the shell cannot queue the batch: " + describe(result));
        }
        NoDialogs noDialogs;
        if (!noDialogs.active()) {
            operation->Unadvise(cookie);
            refuse(paths.front(),
                   "cannot keep the shell's dialogs away: "
                       + describe(HRESULT_FROM_WIN32(GetLastError())));
        }
        const HRESULT performed = operation->PerformOperations();
        const int answered = noDialogs.takeAnswered();
        BOOL aborted = FALSE;
        if (FAILED(operation->GetAnyOperationsAborted(&aborted)))
            aborted = TRUE;
        operation->Unadvise(cookie);
        verdict.finish(performed, aborted != FALSE);
        if (sink.failure)
            std::rethrow_exception(sink.failure);
        if (const std::optional<ShellVerdict::Failure> &failure = verdict.failure()) {
            const std::wstring where = shellPath(paths[failure->index], true);
            const bool still = exists(where);
            refuse(paths[failure->index], whyText(*failure) + stayedText(where, still, answered),
                   kindOf(*failure, where, still, answered));
        }
    }
    if (refusal)
        std::rethrow_exception(refusal);
}

void RecycleBin::Private::oneByOne(const Batch &batch, const Reported &moved)
{
    std::string checked;
    NoDialogs noDialogs;
    for (std::size_t i = 0; i < batch.paths.size(); ++i) {
        const std::string &path = batch.paths[i];
        // SHFileOperationW takes no "\\?\" paths.
        std::wstring list = shellPath(path);
        if (!batch.items.empty())
            refuseLinks(batch.items[i], checked, false);
        if (!noDialogs.active())
            refuse(path,
                   "cannot keep the shell's dialogs away: "
                       + describe(HRESULT_FROM_WIN32(GetLastError())));
        const std::wstring where = list;
        list.push_back(L'\0'); // a list of one, ended by an empty name
        SHFILEOPSTRUCTW operation = {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = list.c_str();
        operation.fFlags = fallbackFlags;
        const int result = SHFileOperationW(&operation);
        const int answered = noDialogs.takeAnswered();
        const bool still = exists(where);
        if (result != 0)
            refuse(path,
                   "the shell's file operation failed with code " + std::to_string(result)
                       + stayedText(where, still, answered),
                   stayedKind(where, still, answered, kindOfOperation(result)));
        // Aborted: the shell asked before deleting for good and was told
        // no (by NoDialogs, or for want of a screen to ask on), or found
        // nothing to move.
        if (operation.fAnyOperationsAborted)
            refuse(path,
                   still ? "the shell would not recycle it, and deleting it for good was "
                           "not allowed"
                           + stayedText(where, still, answered)
                         : "the shell moved nothing, and nothing is at its place",
                   stayedKind(where, still, answered,
                              still ? RefusalKind::WouldDelete : RefusalKind::Other));
        // Gone, but the shell asked to delete it for good and did so
        // anyway: no count, and the batch ends, so that it is reported.
        if (!still && answered > 0)
            refuse(path,
                   "the shell offered to delete it for good and, though answered no, "
                   "it is no longer in its place");
        if (still)
            refuse(path, "the shell reported it done but it is still in place",
                   stayedKind(where, still, answered, RefusalKind::Other));
        // This call does not say where the item went.
        moved(i, Trashed());
    }
}

namespace {

// The folder a volume is mounted on, with its trailing backslash ("D:\").
// Where the system cannot say, the drive ("D:\") or share ("\\nas\home\")
// that the path names: a check before the run must not fail it.
std::wstring volumeRoot(const std::wstring &path)
{
    wchar_t root[MAX_PATH + 1];
    if (GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1))
        return root;
    if (path.size() >= 3 && path[1] == L':')
        return path.substr(0, 3);
    std::size_t end = path.find(L'\\', 2);
    end = end == std::wstring::npos ? path.size() : path.find(L'\\', end + 1);
    return (end == std::wstring::npos ? path : path.substr(0, end)) + L'\\';
}

std::string driveName(std::wstring root)
{
    if (root.size() > 1 && root.back() == L'\\')
        root.pop_back();
    return utf8(root);
}

std::optional<DWORD> registryNumber(HKEY root, const std::wstring &key, const wchar_t *name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size)
        != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// The bin of the volume mounted at `root`, as the shell and the bin's own
// settings tell.  The settings live per volume under the user's BitBucket
// key (MaxCapacity in megabytes, NukeOnDelete); policies may forbid the bin
// everywhere (NoRecycleFiles) or cap its size (RecycleBinSize, a share of
// the volume), the machine's before the user's.
DriveBin binOf(const std::wstring &root, bool limited)
{
    DriveBin bin;
    bin.drive = driveName(root);
    bin.limited = limited;
    SHQUERYRBINFO query = {};
    query.cbSize = sizeof query;
    if (FAILED(SHQueryRecycleBinW(root.c_str(), &query)))
        return bin; // no bin there: a network share, or a volume without one
    bin.hasBin = true;
    bin.used = query.i64Size > 0 ? std::uint64_t(query.i64Size) : 0;

    const std::wstring policy = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
    std::optional<DWORD> policyPercent;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        if (registryNumber(hive, policy, L"NoRecycleFiles").value_or(0) != 0)
            bin.hasBin = false;
        if (!policyPercent)
            policyPercent = registryNumber(hive, policy, L"RecycleBinSize");
    }
    std::optional<std::uint64_t> volumeBytes;
    ULARGE_INTEGER total = {};
    if (GetDiskFreeSpaceExW(root.c_str(), nullptr, &total, nullptr))
        volumeBytes = total.QuadPart;
    std::optional<DWORD> megabytes;
    wchar_t volume[64];
    if (GetVolumeNameForVolumeMountPointW(root.c_str(), volume, 64)) {
        // "\\?\Volume{GUID}\": the key is named by the GUID.
        std::wstring guid = volume;
        const std::size_t open = guid.find(L'{');
        const std::size_t close = guid.find(L'}');
        if (open != std::wstring::npos && close != std::wstring::npos && close > open) {
            const std::wstring key
                = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\"
                + guid.substr(open, close - open + 1);
            if (registryNumber(HKEY_CURRENT_USER, key, L"NukeOnDelete").value_or(0) != 0)
                bin.hasBin = false;
            megabytes = registryNumber(HKEY_CURRENT_USER, key, L"MaxCapacity");
        }
    }
    bin.capacity = BinSpace::capacity(policyPercent, megabytes, volumeBytes);
    return bin;
}

} // namespace

std::optional<BinShortfall> RecycleBin::shortfallFor(const std::vector<const ItemList *> &lists,
                                                     const std::function<void()> &heartbeat)
{
    // Without IFileOperation this is Wine, whose bin is the Linux desktop's
    // trash: it has no size limit and never drops anything, so nothing needs
    // weighing there.
    const bool limited = d->findWay() == Private::Way::FileOperation;
    std::vector<std::wstring> roots;
    std::map<std::wstring, std::uint64_t> needed;
    std::map<std::string_view, std::wstring> rootOfAccount;
    ItemSize size(heartbeat);
    for (const ItemList *list : lists) {
        for (const Item &item : *list) {
            // The volume by the account folder: below it nothing can lead to
            // another (a mount point is a link, refused by the move).  An
            // account folder the shell cannot take is skipped: the move
            // refuses each of its items in turn, as it does any such path.
            auto account = rootOfAccount.find(item.account);
            if (account == rootOfAccount.end()) {
                std::wstring root;
                try {
                    root = volumeRoot(shellPath(std::string(item.account), true));
                } catch (const Error &) { }
                account = rootOfAccount.emplace(item.account, root).first;
            }
            const std::wstring &root = account->second;
            if (root.empty())
                continue;
            auto found = needed.find(root);
            if (found == needed.end()) {
                roots.push_back(root);
                found = needed.emplace(root, 0).first;
            }
            if (limited)
                found->second += size.of(item.path());
        }
    }
    std::vector<DriveNeed> needs;
    for (const std::wstring &root : roots)
        needs.push_back({binOf(root, limited), needed[root]});
    return BinSpace::firstShortfall(needs);
}
