#pragma once

#include <QtCore/QLibrary>

#include <memory>
#include <string>

#include "quillmere_engine.h"

namespace quillmere::engine {

// The app module: a shared library with one C entry function.
class AppModule {
public:
    // Loads the library and resolves its entry function; null with `error` set on failure.
    static std::unique_ptr<AppModule> load(const QString& path, const std::string& entryPoint,
                                           std::string& error);

    // Runs the app's main; the entry function's result (0 = started).
    int start(const QuillmereAppInterface& app) const;

private:
    AppModule() = default;

    // Never unloaded: code of the app may still be referenced by queued events and
    // coroutine frames after its view is gone.
    QLibrary _library;
    QuillmereAppEntryFunction _entry = nullptr;
};

}  // namespace quillmere::engine
