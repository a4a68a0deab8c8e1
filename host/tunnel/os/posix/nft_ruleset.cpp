#include "quillmere/tunnel/os/nft_ruleset.h"

#include <nftables/libnftables.h>

#include <memory>

namespace quillmere::tunnel::os {
namespace {

struct ContextFree {
    void operator()(nft_ctx* context) const { nft_ctx_free(context); }
};
using Context = std::unique_ptr<nft_ctx, ContextFree>;

// nft's messages end in a line feed; the failure text is one line.
std::string Trimmed(const char* text) {
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

}  // namespace

bool ApplyNftRuleset(const std::string& text, std::string& failureText) {
    const Context context(nft_ctx_new(NFT_CTX_DEFAULT));
    // Buffered, so nothing reaches the helper's own output and the error is ours to report.
    if (!context || nft_ctx_buffer_output(context.get()) != 0 ||
        nft_ctx_buffer_error(context.get()) != 0) {
        failureText = "nft could not be started (libnftables)";
        return false;
    }
    if (nft_run_cmd_from_buffer(context.get(), text.c_str()) == 0) {
        return true;
    }
    failureText = "nft failed";
    if (const std::string error = Trimmed(nft_ctx_get_error_buffer(context.get()));
        !error.empty()) {
        failureText += ": " + error;
    }
    return false;
}

}  // namespace quillmere::tunnel::os
