#pragma once

#include <QtCore/QPointer>

#include <memory>
#include <string>
#include <vector>

#include "engine_view.h"
#include "project_settings.h"
#include "quillmere_engine.h"

namespace quillmere::engine {

class AppModule;
class Engine;

// Owns a running engine, its view and the app module that fills the view.
class ViewController {
public:
    // Loads and starts the app module; null with `error` set when anything fails.
    static std::unique_ptr<ViewController> create(int width, int height, ProjectSettings settings,
                                                  std::string& error);
    ~ViewController();

    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine& engine() { return *_engine; }
    // Null once a host that adopted the view into its own widgets has deleted it.
    EngineView* view() const { return _view.data(); }

    QuillmereViewController* handle();
    static ViewController* fromHandle(QuillmereViewController* handle);

private:
    explicit ViewController(ProjectSettings settings);

    bool startApp(std::string& error);

    ProjectSettings _settings;
    // What the app interface points into; lives as long as the app may use it.
    std::string _assetsPath;
    std::vector<const char*> _argv;
    QuillmereAppInterface _appInterface{};
    std::unique_ptr<AppModule> _appModule;
    // A host embedding with Qt may reparent the view and delete it with its own window.
    QPointer<EngineView> _view;
    std::unique_ptr<Engine> _engine;
};

}  // namespace quillmere::engine
