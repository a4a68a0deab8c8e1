/*
 * Takes over Qt's process-wide message handler for the object's lifetime, storing the text of
 * messages in one category and forwarding the rest to the handler installed before. Qt calls a
 * plain function with no user pointer, so the static handler finds its instance through
 * activeCapture. That pointer is therefore set before the handler goes in and cleared after the
 * old one is back.
 */
#include "tests/app/support/log_capture.h"

#include <algorithm>
#include <cstring>

#include <QString>

namespace {
LogCapture* activeCapture = nullptr;
}

LogCapture::LogCapture(std::string category) : _category(std::move(category)) {
    activeCapture = this;
    _previous = qInstallMessageHandler(&LogCapture::_handle);
}

LogCapture::~LogCapture() {
    qInstallMessageHandler(_previous);
    activeCapture = nullptr;
}

std::string LogCapture::all() const {
    std::string text;
    for (const auto& record : _records) {
        text += record + "\n";
    }
    return text;
}

bool LogCapture::has(const std::string& record) const {
    return std::find(_records.begin(), _records.end(), record) != _records.end();
}

int LogCapture::countStartingWith(const std::string& prefix) const {
    return static_cast<int>(std::count_if(_records.begin(), _records.end(),
                                          [&](const auto& r) { return r.rfind(prefix, 0) == 0; }));
}

void LogCapture::_handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LogCapture* capture = activeCapture;
    if (capture != nullptr && context.category != nullptr &&
        capture->_category == context.category) {
        capture->_records.push_back(text.toStdString());
        // A captured record stops here and does not reach the previous handler.
        return;
    }
    if (capture != nullptr && capture->_previous != nullptr) {
        capture->_previous(type, context, text);
    }
}
