// Windows: the recycled item goes back through the shell's IFileOperation,
// which moves it from the Recycle Bin folder to its original place and never
// replaces what it finds there (a name taken at the last moment gets a new
// name instead, which the undo reports).  Wine does not implement
// IFileOperation (its calls return E_NOTIMPL), so under Wine every item is
// reported as not put back and stays in the record; the decisions themselves
// are in recycledrestore.cpp and tested with a fake shell.

#include "recycledrestore.h"

#include <cstdio>

#include <vector>

#include <windows.h>

#include <sddl.h>
#include <shobjidl.h>

#include "error.h"
#include "shellguard.h"

namespace {

std::wstring wide(const std::string &utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

// The current user's SID as text ("S-1-5-21-…"), which names the user's
// folder in each drive's bin; empty when it cannot be read.
std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    wchar_t *sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

[[noreturn]] void fail(const std::string &what, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    throw Error(what + ": " + code);
}

template<typename T>
class Com
{
public:
    ~Com()
    {
        if (m_p)
            m_p->Release();
    }
    T **out() { return &m_p; }
    T *operator->() const { return m_p; }
    T *get() const { return m_p; }

private:
    T *m_p = nullptr;
};

// Notes the name the moved item got.
class MoveSink : public IFileOperationProgressSink
{
public:
    std::wstring newName;
    HRESULT result = E_FAIL;

    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileOperationProgressSink)) {
            *object = static_cast<IFileOperationProgressSink *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem *, IShellItem *, LPCWSTR,
                                           HRESULT moved, IShellItem *created) override
    {
        result = moved;
        LPWSTR name = nullptr;
        if (created && SUCCEEDED(created->GetDisplayName(SIGDN_PARENTRELATIVEPARSING, &name))) {
            newName = name;
            CoTaskMemFree(name);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem *, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem *, LPCWSTR, HRESULT,
                                             IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem *, IShellItem *, LPCWSTR) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem *, IShellItem *, LPCWSTR) override
    {
        return E_ABORT; // a move that would copy is not ours
    }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem *, IShellItem *, LPCWSTR, HRESULT,
                                           IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD, IShellItem *) override { return E_ABORT; }
    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem *, HRESULT, IShellItem *) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem *, LPCWSTR) override { return S_OK; }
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
    ULONG m_refs = 1;
};

class WindowsShell : public RecycledShell
{
public:
    WindowsShell()
    {
        // The GUI thread has COM already (S_FALSE). IFileOperation works in a
        // single-threaded apartment only: on a thread in the multi-threaded
        // one (RPC_E_CHANGED_MODE) nothing is moved back.
        const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_initialised = SUCCEEDED(result);
        m_singleThreaded = SUCCEEDED(result);
    }
    ~WindowsShell() override
    {
        if (m_initialised)
            CoUninitialize();
    }

    bool exists(const std::string &path) override
    {
        if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return false;
        fail("cannot look at " + path, HRESULT_FROM_WIN32(error));
    }

    // By the reparse tag: a folder that OneDrive keeps is no link.
    bool isLink(const std::string &path) override
    {
        std::uint32_t error = 0;
        switch (kindAt(wide(path), error)) {
        case ReparseTag::Kind::Link:
            return true;
        case ReparseTag::Kind::Plain:
            return false;
        case ReparseTag::Kind::Absent:
            fail("cannot look at " + path, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        case ReparseTag::Kind::Unreadable:
            break;
        }
        fail("cannot tell whether " + path + " is a link", HRESULT_FROM_WIN32(error));
    }

    void makeFolder(const std::string &path) override
    {
        if (!CreateDirectoryW(wide(path).c_str(), nullptr)
            && GetLastError() != ERROR_ALREADY_EXISTS)
            fail("cannot make the folder " + path, HRESULT_FROM_WIN32(GetLastError()));
    }

    std::optional<std::string> readFile(const std::string &path) override
    {
        HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return std::nullopt;
            fail("cannot open " + path, HRESULT_FROM_WIN32(error));
        }
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        // An "$I…" file is a few hundred bytes; more is not one.
        while (bytes.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr)
               && got > 0)
            bytes.append(buffer, got);
        CloseHandle(file);
        return bytes;
    }

    std::string moveInto(const std::string &from, const std::string &folder,
                         const std::string &name) override
    {
        if (!m_singleThreaded)
            fail("cannot move " + from + " back: the shell needs a single-threaded COM apartment",
                 RPC_E_CHANGED_MODE);
        Com<IFileOperation> operation;
        HRESULT hr = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL,
                                      IID_PPV_ARGS(operation.out()));
        if (FAILED(hr))
            fail("cannot create a file operation", hr);
        // No dialog, and FOF_NOCONFIRMATION left out on purpose: with it a
        // collision would replace the file found there.
        hr = operation->SetOperationFlags(FOF_SILENT | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR
                                          | FOF_RENAMEONCOLLISION | FOFX_NOCOPYHOOKS);
        if (FAILED(hr))
            fail("cannot set the file operation's flags", hr);
        Com<IShellItem> item;
        Com<IShellItem> destination;
        hr = SHCreateItemFromParsingName(wide(from).c_str(), nullptr, IID_PPV_ARGS(item.out()));
        if (FAILED(hr))
            fail("cannot name " + from + " in the shell", hr);
        hr = SHCreateItemFromParsingName(wide(folder).c_str(), nullptr,
                                         IID_PPV_ARGS(destination.out()));
        if (FAILED(hr))
            fail("cannot name " + folder + " in the shell", hr);
        MoveSink sink;
        hr = operation->MoveItem(item.get(), destination.get(), wide(name).c_str(), &sink);
        if (FAILED(hr))
            fail("cannot queue the move of " + from, hr);
        // Any dialog the shell would put to the user is answered "No": the
        // item then stays in the bin, and the record keeps it.
        NoDialogs noDialogs;
        if (!noDialogs.active())
            fail("cannot keep the shell's dialogs away", HRESULT_FROM_WIN32(GetLastError()));
        hr = operation->PerformOperations();
        BOOL aborted = FALSE;
        operation->GetAnyOperationsAborted(&aborted);
        if (FAILED(hr) || aborted || FAILED(sink.result))
            fail("cannot move " + from + " back to " + folder, FAILED(hr) ? hr : sink.result);
        return sink.newName.empty() ? name : QString::fromStdWString(sink.newName).toStdString();
    }

    void remove(const std::string &path) override
    {
        if (!DeleteFileW(wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
            fail("cannot remove " + path, HRESULT_FROM_WIN32(GetLastError()));
    }

    std::vector<std::string> binItems(const std::string &path) override
    {
        std::vector<std::string> items;
        wchar_t root[MAX_PATH + 1];
        const std::wstring sid = userSid();
        if (sid.empty() || !GetVolumePathNameW(wide(path).c_str(), root, MAX_PATH + 1))
            return items;
        const std::wstring bin = std::wstring(root) + L"$Recycle.Bin\\" + sid + L"\\";
        WIN32_FIND_DATAW found = {};
        const HANDLE search = FindFirstFileW((bin + L"$R*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return items;
        do {
            items.push_back(QString::fromStdWString(bin + found.cFileName).toStdString());
        } while (FindNextFileW(search, &found));
        FindClose(search);
        return items;
    }

private:
    bool m_initialised = false;
    bool m_singleThreaded = false;
};

} // namespace

std::unique_ptr<TrashRestore> TrashRestore::forPlatform()
{
    return std::make_unique<RecycledTrashRestore>(std::make_unique<WindowsShell>());
}
