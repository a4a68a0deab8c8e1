/*
 * Builds a running app in a fixed order: load the app module, create and size the view, create the
 * engine on that view, then call the module's entry function. The module receives an interface
 * struct whose pointers lead into this object's members. A failure at any step returns null, and
 * the destructor takes down whatever had been built by then.
 */
#include "view_controller.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <algorithm>
#include <cmath>

#include "app_module.h"
#include "engine.h"
#include "engine_view.h"
#include "messenger.h"

namespace quillmere::engine {
namespace {

// Rounds to the nearest logical pixel: 1280 physical pixels at a ratio of 1.5 give 853. The lower
// bound of 1 keeps a tiny size from rounding to 0, as 1 at a ratio of 4 would.
int toLogicalPixels(int physical, double devicePixelRatio) {
    return std::max(1, static_cast<int>(std::lround(physical / devicePixelRatio)));
}

}  // namespace

ViewController::ViewController(ProjectSettings settings) : _settings(std::move(settings)) {}

ViewController::~ViewController() {
    // The app's widgets go first, while the messenger they may hold is still there.
    delete _view.data();
    // The view pointer reads null if a host has already deleted the view, which makes the delete a
    // no-op. The app module is a member that is destroyed after this body, so it outlives both
    // view and engine.
    _engine.reset();
}

std::unique_ptr<ViewController> ViewController::create(int width, int height,
                                                       ProjectSettings settings,
                                                       std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the view size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not usable";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<ViewController> controller(new ViewController(std::move(settings)));
    controller->_appModule = AppModule::load(controller->_settings.appLibraryPath(),
                                             controller->_settings.entryPoint(), error);
    if (!controller->_appModule) {
        return nullptr;
    }
    controller->_view = new EngineView();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    controller->_view->resize(toLogicalPixels(width, ratio), toLogicalPixels(height, ratio));
    controller->_engine = std::make_unique<Engine>(controller->_view.data());
    if (!controller->startApp(error)) {
        return nullptr;
    }
    return controller;
}

bool ViewController::startApp(std::string& error) {
    // The interface keeps raw pointers, so the path and the argument array are members and not
    // locals. Changing the settings or these members while the app runs would leave it with
    // dangling pointers.
    _assetsPath = _settings.assetsPath().toStdString();
    _argv.clear();
    for (const std::string& argument : _settings.entryArguments()) {
        _argv.push_back(argument.c_str());
    }
    // The array ends with a null entry that argc leaves out: two arguments make three entries and
    // an argc of 2.
    _argv.push_back(nullptr);

    _appInterface.messenger = _engine->messenger().handle();
    _appInterface.messenger_api = QuillmereGetMessengerApi();
    _appInterface.root_view = static_cast<QWidget*>(_view.data());
    _appInterface.argc = static_cast<int>(_argv.size() - 1);
    _appInterface.argv = _argv.data();
    _appInterface.assets_path = _assetsPath.c_str();

    const int result = _appModule->start(_appInterface);
    if (result != 0) {
        error = "the app module's entry function \"" + _settings.entryPoint() +
                "\" failed with code " + std::to_string(result);
        return false;
    }
    return true;
}

QuillmereViewController* ViewController::handle() {
    // The handle is this object's own address under an opaque type, so fromHandle is valid only
    // for a handle obtained here, and only while the controller lives.
    return reinterpret_cast<QuillmereViewController*>(this);
}

ViewController* ViewController::fromHandle(QuillmereViewController* handle) {
    return reinterpret_cast<ViewController*>(handle);
}

}  // namespace quillmere::engine
