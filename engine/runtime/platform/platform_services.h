#pragma once

// What differs between operating systems: monitors and their DPI, and the standard streams.
namespace quillmere::engine::platform {

// 96 at 100 % scaling; 96 when unknown.
unsigned int dpiForMonitor(void* monitor);
void* monitorForPoint(int x, int y);
void resyncOutputStreams();

}  // namespace quillmere::engine::platform
