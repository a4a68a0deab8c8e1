/*
 * Hands the font files of one folder to Qt and reports the outcome. A process-wide set of absolute
 * paths, guarded by a mutex, keeps a file from being added twice when registerFrom runs again; a
 * missing folder simply lists no files.
 */
#include "app/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include "app/theme/text_style.h"

namespace {

// Qt's font database is process-wide, so the record of what was registered is too.
struct Registry {
    QMutex mutex;
    QSet<QString> registered;  // absolute file paths
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

AppFonts::Result AppFonts::registerFrom(const QString& fontsFolder) {
    Result result;
    const QDir folder(fontsFolder);
    const QStringList files = folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
                                               QDir::Files, QDir::Name);
    Registry& record = registry();
    QMutexLocker lock(&record.mutex);
    for (const QString& name : files) {
        const QString path = folder.absoluteFilePath(name);
        if (record.registered.contains(path)) {
            result.loaded << name;
            continue;
        }
        if (QFontDatabase::addApplicationFont(path) < 0) {
            // A refused file stays out of the record, so the next call tries it again.
            result.failed << name;
            continue;
        }
        record.registered.insert(path);
        result.loaded << name;
    }
    // The families are looked up in Qt's whole database, so a copy installed on the system counts
    // as well as one from the folder.
    const QStringList families = QFontDatabase::families();
    result.hasInter = families.contains(QString::fromLatin1(TextStyle::kFamily));
    result.hasIcons = families.contains(QString::fromLatin1(kIconFamily));
    return result;
}
