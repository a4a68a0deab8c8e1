/*
 * Trims glibc's heap at once or from a zero-delay timer.
 */
#include "app/memory/heap_trim.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapTrim::now() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void HeapTrim::soon() {
    QTimer::singleShot(0, [] { now(); });
}
