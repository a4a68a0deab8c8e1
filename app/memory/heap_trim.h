#pragma once

// Hands the heap's free pages back to the system. Parsing a large answer (the server list)
// leaves free holes in the heap that the allocator keeps; the process's memory then stays at
// its peak for as long as it runs. Cheap (a few ms), so it runs after such bursts only.
struct HeapTrim {
    // Right away (nothing to do where the allocator hands back on its own).
    static void now();
    // Once the event loop is idle again, after the work the current event started.
    static void soon();
};
