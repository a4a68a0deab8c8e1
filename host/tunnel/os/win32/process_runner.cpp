#include "quillmere/tunnel/os/process_runner.h"

#include <windows.h>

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

void Supervise(const PROCESS_INFORMATION& process, HANDLE pipe, ULONGLONG deadline,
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

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (capture) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = pipe.write;
        startup.hStdError = pipe.write;
        startup.hStdInput = nullptr;
    }
    std::wstring writable = commandLine;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, writable.data(), nullptr, nullptr, capture ? TRUE : FALSE,
                       CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    const DWORD startError = GetLastError();
    if (pipe.write != nullptr) {
        CloseHandle(pipe.write);
    }
    if (!started) {
        run.startError = startError;
        if (pipe.read != nullptr) {
            CloseHandle(pipe.read);
        }
        return run;
    }
    Supervise(process, capture ? pipe.read : nullptr, deadline, run);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (pipe.read != nullptr) {
        CloseHandle(pipe.read);
    }
    return run;
}

}  // namespace quillmere::tunnel::os
