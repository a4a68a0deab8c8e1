#pragma once

#include <cstdint>
#include <optional>

#include <QWidget>

class FilterChip;
class QStackedLayout;
class ServerList;
class ServerListModel;
class TextField;
class SettingsStore;
class TextLabel;
class VpnProvider;

// The second view of the home screen: the catalogue with its count, a search field with the
// "Favourites" filter beside it and one of four bodies (spinner, load error with "Retry", no
// match, the list). Pressing a row selects its server; nothing connects. Pressing a row's star
// makes it a favourite or no longer one. While the search is empty and the filter off, the
// last servers connected to lead the list as the "Recent" group.
class ServerListView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 32;

    enum class Body { loading = 0, error = 1, noMatch = 2, list = 3 };

    explicit ServerListView(QWidget* parent);

    Body body() const;
    TextLabel* countLine() const { return _count; }
    TextField* searchField() const { return _search; }
    FilterChip* favouritesFilter() const { return _favouritesOnly; }
    TextLabel* noMatchText() const { return _noMatchText; }
    ServerList* list() const { return _list; }
    ServerListModel* model() const { return _model; }
    TextLabel* errorText() const { return _errorText; }

private:
    void refresh();
    void showRows();
    void toggleFavourite(int row);
    QWidget* makeErrorBody();
    QWidget* makeNoMatchBody();
    QWidget* makeLoadingBody();

    VpnProvider* _vpn = nullptr;
    SettingsStore* _settings = nullptr;
    FilterChip* _favouritesOnly = nullptr;
    TextLabel* _noMatchText = nullptr;
    bool _rowsStale = true;  // the favourites, the recents or the filter changed
    TextLabel* _count = nullptr;
    TextField* _search = nullptr;
    QStackedLayout* _bodies = nullptr;
    TextLabel* _errorText = nullptr;
    ServerListModel* _model = nullptr;
    ServerList* _list = nullptr;
    std::optional<std::uint64_t> _shownRevision;  // the provider's list revision on screen
};
