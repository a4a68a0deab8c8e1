#include "app/memory/heap_trim.h"

#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

bool HeapTrim::now() {
#if defined(__GLIBC__)
    return malloc_trim(0) != 0;
#else
    return false;
#endif
}

void HeapTrim::soon() {
    QTimer::singleShot(0, [] { now(); });
}
