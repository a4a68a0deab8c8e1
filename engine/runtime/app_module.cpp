/*
 * Opens a shared library at run time and calls one C function from it; load has to succeed first,
 * because start calls the stored pointer without checking it.
 */
#include "app_module.h"

namespace quillmere::engine {

std::unique_ptr<AppModule> AppModule::load(const QString& path, const std::string& entryPoint,
                                           std::string& error) {
    // The constructor is private, so std::make_unique could not reach it; on each early return the
    // half-built object is freed by its owner.
    std::unique_ptr<AppModule> module(new AppModule());
    module->_library.setFileName(path);
    if (!module->_library.load()) {
        error = "cannot load the app module: " + module->_library.errorString().toStdString();
        return nullptr;
    }
    const auto symbol = module->_library.resolve(entryPoint.c_str());
    if (symbol == nullptr) {
        error = "the app module \"" + path.toStdString() + "\" has no entry function \"" +
                entryPoint + "\"";
        // Nothing of it has run yet, so it can go again.
        module->_library.unload();
        return nullptr;
    }
    module->_entry = reinterpret_cast<QuillmereAppEntryFunction>(symbol);
    return module;
}

int AppModule::start(const QuillmereAppInterface& app) const {
    return _entry(&app);
}

}  // namespace quillmere::engine
