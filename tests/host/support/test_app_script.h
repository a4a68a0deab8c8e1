#pragma once

#include <quillmere_engine.h>

#include <string_view>

// Reports the entry arguments on standard error, as hex bytes so that any text survives:
// "[TestApp] started with N arguments", then "[TestApp] argument i: 61 62" ("(empty)" for "").
void ReportEntryArguments(const QuillmereAppInterface& app);

// Runs the named script of channel calls: "establish" asks the host for a tunnel and reports
// the answer on standard error as "[TestApp] establishTunnel answered: ...".
void RunTestAppScript(const QuillmereAppInterface& app, std::string_view script);
