#include "quillmere/tunnel/os/process_runner.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace quillmere::tunnel::os {
namespace {

constexpr DWORD kChunkSize = 4095;
// How long one wait lasts before the pipe is looked at again.
constexpr DWORD kPollSliceMs = 10;
// After TerminateProcess, how long to wait for the process to be gone.
constexpr DWORD kTerminateWaitMs = 2000;

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

bool CreateOutputPipe(Pipe& pipe) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&pipe.read, &pipe.write, &attributes, 0)) {
        return false;
    }
    SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Reads what the pipe holds now; false once the pipe has reached its end.
bool ReadAvailable(HANDLE pipe, std::string& output, bool& gotData) {
    gotData = false;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        return false;
    }
    if (available == 0) {
        return true;
    }
    char buffer[kChunkSize];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, available < kChunkSize ? available : kChunkSize, &got, nullptr) ||
        got == 0) {
        return false;
    }
    output.append(buffer, got);
    gotData = true;
    return true;
}

// Takes what is already in the pipe without waiting: something the child started may keep
// the pipe open after the child itself has ended.
void DrainAvailable(HANDLE pipe, std::string& output) {
    bool gotData = true;
    while (pipe != nullptr && gotData) {
        if (!ReadAvailable(pipe, output, gotData)) {
            return;
        }
    }
}

DWORD MillisecondsLeft(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// Lists the handles the child may inherit: only the pipe's write end, whatever else of ours
// happens to be inheritable. Without the list (it could not be built) the child inherits every
// inheritable handle, which still beats losing its output.
class InheritedHandles {
public:
    explicit InheritedHandles(HANDLE handle) : _handle(handle) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        _buffer.resize(size);
        _list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(_buffer.data());
        if (!InitializeProcThreadAttributeList(_list, 1, 0, &size)) {
            _list = nullptr;
            return;
        }
        if (!UpdateProcThreadAttribute(_list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &_handle,
                                       sizeof(_handle), nullptr, nullptr)) {
            DeleteProcThreadAttributeList(_list);
            _list = nullptr;
        }
    }
    ~InheritedHandles() {
        if (_list != nullptr) {
            DeleteProcThreadAttributeList(_list);
        }
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return _list; }

private:
    HANDLE _handle;
    std::vector<char> _buffer;
    LPPROC_THREAD_ATTRIBUTE_LIST _list = nullptr;
};

void Supervise(const PROCESS_INFORMATION& process, HANDLE job, HANDLE pipe, ULONGLONG deadline,
               ProcessRun& run) {
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            DrainAvailable(pipe, run.output);
            run.outcome = ProcessRun::Outcome::Exited;
            DWORD code = 0;
            run.exitCodeKnown = GetExitCodeProcess(process.hProcess, &code) != 0;
            run.exitCode = code;
            return;
        }
        const DWORD left = MillisecondsLeft(deadline);
        if (left == 0) {
            break;
        }
        bool gotData = false;
        if (pipe != nullptr && !ReadAvailable(pipe, run.output, gotData)) {
            pipe = nullptr;
        }
        if (!gotData) {
            WaitForSingleObject(process.hProcess,
                                pipe != nullptr && left > kPollSliceMs ? kPollSliceMs : left);
        }
    }
    if (job != nullptr) {
        TerminateJobObject(job, 1);
    }
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, kTerminateWaitMs);
    DrainAvailable(pipe, run.output);
    run.outcome = ProcessRun::Outcome::TimedOut;
}

}  // namespace

ProcessRun RunProcess(const CommandLine& commandLine, bool capture, std::uint32_t timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ProcessRun run;
    Pipe pipe;
    if (capture && !CreateOutputPipe(pipe)) {
        run.pipeFailed = true;
        capture = false;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    std::optional<InheritedHandles> inherited;
    if (capture) {
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdOutput = pipe.write;
        startup.StartupInfo.hStdError = pipe.write;
        startup.StartupInfo.hStdInput = nullptr;
        inherited.emplace(pipe.write);
        startup.lpAttributeList = inherited->list();
    }
    // The tool and everything it starts run in one job, so that a time-out ends them all.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    std::wstring writable = commandLine;
    PROCESS_INFORMATION process{};
    // Started suspended so that it is in the job before it can start anything itself.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED |
                        (startup.lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0);
    // The child gets the pipe as its output only by inheriting it.
    const BOOL started =
        CreateProcessW(nullptr, writable.data(), nullptr, nullptr, capture ? TRUE : FALSE, flags,
                       nullptr, nullptr, &startup.StartupInfo, &process);
    const DWORD startError = GetLastError();
    if (started) {
        if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
        ResumeThread(process.hThread);
    }
    if (pipe.write != nullptr) {
        CloseHandle(pipe.write);
    }
    if (!started) {
        run.startError = startError;
        if (pipe.read != nullptr) {
            CloseHandle(pipe.read);
        }
        if (job != nullptr) {
            CloseHandle(job);
        }
        return run;
    }
    Supervise(process, job, capture ? pipe.read : nullptr, deadline, run);
    if (job != nullptr) {
        CloseHandle(job);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (pipe.read != nullptr) {
        CloseHandle(pipe.read);
    }
    return run;
}

}  // namespace quillmere::tunnel::os
