/*
 * Carries one row from look to look, and finds the flag for a country text. A new target restarts
 * the tween, and its progress blends the two ends. When no tween runs, the target itself is shown.
 */
#include "app/widgets/home/servers/server_list_tile_state.h"

#include "app/ui/tween.h"
#include "app/widgets/home/servers/country_flags.h"

namespace {

QString flagOf(const char letters[3]) {
    // Regional indicator symbols A..Z start at U+1F1E6.
    constexpr char32_t kRegionalA = 0x1F1E6;
    // Both letters must be capitals A to Z: 'N' and 'O' give U+1F1F3 and U+1F1F4, which fonts join
    // into one flag.
    const char32_t flag[2] = {kRegionalA + static_cast<char32_t>(letters[0] - 'A'),
                              kRegionalA + static_cast<char32_t>(letters[1] - 'A')};
    return QString::fromUcs4(flag, 2);
}

}  // namespace

ServerListTileState::ServerListTileState(const ServerListTileLook& initial, QWidget* canvas)
    : _from(initial), _to(initial), _progress(new Tween(canvas, 1.0)) {}

ServerListTileState::~ServerListTileState() {
    delete _progress.data();
}

void ServerListTileState::animateTo(const ServerListTileLook& target) {
    if (target == _to) {
        return;
    }
    // The shown look must be saved before the target and progress change. A move reversed halfway
    // then turns back from there without a jump.
    _from = currentLook();
    _to = target;
    if (!_progress) {
        return;
    }
    _progress->jumpTo(0.0);
    _progress->setTarget(1.0);
}

ServerListTileLook ServerListTileState::currentLook() const {
    if (!isAnimating()) {
        return _to;
    }
    return ServerListTileLook::lerp(_from, _to, _progress->real());
}

bool ServerListTileState::isAnimating() const {
    return _progress && _progress->isRunning();
}

QString ServerListTileState::_countryFlag(const std::string& country) {
    const QString lowered = QString::fromStdString(country).toLower();
    for (const CountryFlag& entry : kCountryFlags) {
        const QString key =
            QString::fromLatin1(entry.key.data(), static_cast<qsizetype>(entry.key.size()));
        // Table order matters for overlapping names: a text with "Nigeria" also contains "niger",
        // so the longer key must come first.
        if (lowered.contains(key.toLower())) {
            return flagOf(entry.letters);
        }
    }
    return QString::fromUtf16(kGlobeFlag.data(), static_cast<qsizetype>(kGlobeFlag.size()));
}
