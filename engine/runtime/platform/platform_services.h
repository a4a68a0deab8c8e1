#pragma once

// What differs between operating systems: monitors and their DPI, the standard streams, and
// whether a host adopted a native window as its child.
namespace quillmere::engine::platform {

// 96 at 100 % scaling; 96 when unknown.
unsigned int dpiForMonitor(void* monitor);
void* monitorForPoint(int x, int y);
void resyncOutputStreams();
// Whether another program's window is the native window's parent (Windows: the host reparented
// it with SetParent). Hosts elsewhere adopt the view through the toolkit: false.
bool hasForeignParent(void* nativeWindow);

}  // namespace quillmere::engine::platform
