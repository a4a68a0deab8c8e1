// quillmere-lockdown-boot: run once by systemd at boot, before the network comes up. When the
// tunnel helper recorded "Always require VPN" (a root-only file under /var/lib/Quillmere), it
// puts the block without a tunnel in place from that file alone, so nothing leaves the machine
// before the user's client connects. It takes no arguments and reads nothing else.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "quillmere/tunnel/native_log.h"
#include "quillmere/tunnel/os/kill_switch.h"
#include "quillmere/tunnel/os/lockdown_record.h"
#include "quillmere/tunnel/tunnel_timings.h"

namespace {

using quillmere::tunnel::EscapeForLog;
using quillmere::tunnel::NativeLog;

constexpr int kRefused = 2;

}  // namespace

int main(int argc, char** /*argv*/) {
    ::umask(077);
    if (argc > 1 || ::geteuid() != 0 || ::getenv("PKEXEC_UID") != nullptr) {
        NativeLog("quillmere-lockdown-boot: runs only as root, from systemd, without arguments");
        return kRefused;
    }
    std::string failureText;
    if (!quillmere::tunnel::os::RaiseRecordedLockdown(
            std::string(quillmere::tunnel::os::kLockdownStateFolder),
            quillmere::tunnel::TunnelTimings{}, failureText)) {
        NativeLog("quillmere-lockdown-boot: no block raised: " + EscapeForLog(failureText));
        return 1;
    }
    return 0;
}
