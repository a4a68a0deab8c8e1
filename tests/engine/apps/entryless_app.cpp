// An app module without the default entry function.
#include "quillmere_engine.h"

extern "C" QUILLMERE_APP_EXPORT int quillmere_test_other_function(void) {
    return 0;
}
