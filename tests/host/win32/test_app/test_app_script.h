#pragma once

#include <quillmere_engine.h>

#include <string_view>

// Runs the named script of channel calls: "establish" asks the host for a tunnel and reports
// the answer on standard error as "[TestApp] establishTunnel answered: ...".
void RunTestAppScript(const QuillmereAppInterface& app, std::string_view script);
