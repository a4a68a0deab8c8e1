#pragma once

#include <string>
#include <vector>

#include <QtGlobal>

// Collects the Qt log records of one category while alive (one capture at a time).
class LogCapture {
public:
    explicit LogCapture(std::string category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& records() const { return _records; }
    // All records joined by newlines, for "never contains" checks.
    std::string all() const;
    bool has(const std::string& record) const;
    // How many records begin with the prefix.
    int countStartingWith(const std::string& prefix) const;

private:
    static void _handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::string _category;
    std::vector<std::string> _records;
    QtMessageHandler _previous;
};
