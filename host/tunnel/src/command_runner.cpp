/*
 * Runs an external command with a time limit and turns the outcome into one number: its exit code,
 * or a special value when it did not start or timed out. Captured output passes through two
 * masking steps, one for the caller's secret and one for key-like text after a key error, before
 * the caller or the log gets it.
 */
#include "quillmere/tunnel/command_runner.h"

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/process_runner.h"

namespace quillmere::tunnel {

std::string HideSecret(std::string text, std::string_view secret) {
    if (secret.empty()) {
        return text;
    }
    constexpr std::string_view kHidden = "(hidden)";
    // The search resumes behind the inserted text, so a secret that itself occurs in "(hidden)"
    // cannot loop forever.
    for (auto at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kHidden.size())) {
        text.replace(at, secret.size(), kHidden);
    }
    return text;
}

namespace {

constexpr std::string_view kKeyError = "Key is not the correct length or format";
// 32 bytes take 44 base64 characters, 43 without the closing '='.
constexpr std::size_t kShortestKeyRun = 43;

bool IsBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

}  // namespace

std::string HideKeysAfterKeyErrors(std::string text) {
    constexpr std::string_view kHidden = "(hidden)";
    auto at = text.find(kKeyError);
    if (at == std::string::npos) {
        return text;
    }
    at += kKeyError.size();
    while (at < text.size()) {
        if (!IsBase64Character(text[at])) {
            ++at;
            continue;
        }
        auto end = at;
        while (end < text.size() && IsBase64Character(text[end])) {
            ++end;
        }
        // A 44-character run shrinks to the 8 of "(hidden)", so end is moved back to just behind
        // them. Shorter runs, such as ordinary words, stay.
        if (end - at >= kShortestKeyRun) {
            text.replace(at, end - at, kHidden);
            end = at + kHidden.size();
        }
        at = end;
    }
    return text;
}

std::uint32_t RunCommand(const os::CommandLine& commandLine, std::string* output,
                         std::uint32_t timeoutMs, bool logOutput, std::string_view secret) {
    NativeLog("Running: " + Utf8ForLog(os::CommandLineText(commandLine)));
    os::ProcessRun run = os::RunProcess(commandLine, output != nullptr, timeoutMs);
    // Without a pipe the command still runs, but the caller's output string is left untouched.
    const bool captured = output != nullptr && !run.pipeFailed;
    if (run.pipeFailed) {
        NativeLog("WARNING: CreatePipe failed, running without output capture");
    }
    std::uint32_t result = kRunNotStarted;
    switch (run.outcome) {
        case os::ProcessRun::Outcome::NotStarted:
            NativeLog("ERROR: CreateProcess failed (error: " + std::to_string(run.startError) +
                      ")");
            return kRunNotStarted;
        case os::ProcessRun::Outcome::Exited:
            // An exit whose code could not be read is reported like a start that failed.
            result = run.exitCodeKnown ? run.exitCode : kRunNotStarted;
            break;
        case os::ProcessRun::Outcome::TimedOut:
            NativeLog("WARNING: Process timed out after " + std::to_string(timeoutMs) +
                      "ms \xE2\x80\x94 terminating");
            result = kRunTimedOut;
            break;
    }
    run.output = HideKeysAfterKeyErrors(HideSecret(std::move(run.output), secret));
    if (captured) {
        *output = run.output;
    }
    NativeLog("Process exited with code: " + std::to_string(result));
    if (captured && !run.output.empty() && logOutput) {
        NativeLog("Process output: " + EscapeForLog(run.output));
    }
    return result;
}

}  // namespace quillmere::tunnel
