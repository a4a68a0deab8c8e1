/*
 * Presents the server catalogue as a searchable page whose lower part shows one of four bodies:
 * loading, error, no match or the list. The VpnProvider holds the catalogue, the query and the
 * selection, and the SettingsStore the favourites and recent servers; the view holds the state of
 * the favourites chip. Input is passed to those two, and their notifications lead to refresh(),
 * which picks the body. The rows are built again by showRows() when the provider's list revision
 * has moved or _rowsStale is set, so a new influence on the rows has to do one of the two.
 */
#include "app/screens/server_list_view.h"

#include <unordered_set>

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/providers/settings_store.h"
#include "app/providers/vpn_provider.h"
#include "app/theme/app_theme.h"
#include "app/ui/action_button.h"
#include "app/ui/circular_progress.h"
#include "app/ui/filter_chip.h"
#include "app/ui/icon_view.h"
#include "app/ui/icons.h"
#include "app/ui/state_scope.h"
#include "app/ui/text_field.h"
#include "app/ui/text_label.h"
#include "app/ui/themed_scroll_bar.h"
#include "app/widgets/home/servers/server_list.h"
#include "app/widgets/home/servers/server_list_model.h"

namespace {

struct ViewStyle {
    int countGap = 4;
    int searchGap = 16;
    int bodyGap = 16;
    int errorIconSize = 48;
    int errorGap = 16;
    int errorTextGap = 8;
    int spinnerSize = 36;
    int filterGap = 12;
};

constexpr const char* kNoMatch = "No servers match your search";
constexpr const char* kNoFavourites = "No favourites yet: press the star beside a server";

// The servers of ids, in that order, that the catalogue holds.
std::vector<VpnServer> serversOf(const std::vector<std::string>& ids,
                                 const std::vector<VpnServer>& catalogue) {
    // Ids the catalogue lacks are skipped: ids b, x, a against servers a, b, c give b, a. Each id
    // scans the catalogue from its start, which suits a short list of ids.
    std::vector<VpnServer> found;
    for (const std::string& id : ids) {
        for (const VpnServer& server : catalogue) {
            if (server.id() == id) {
                found.push_back(server);
                break;
            }
        }
    }
    return found;
}
constexpr ViewStyle kStyle;

// The list's scroll bar stands in the page's right margin, so the rows end where the search
// field ends; everything else keeps the bar's width free on the right.
constexpr int kBarGutter = ThemedScrollBar::kThickness;

void addBesideGutter(QVBoxLayout* column, QWidget* widget) {
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, kBarGutter, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    column->addLayout(row);
}

// Centred vertically; across, the content takes the full width and centres its own items.
QWidget* centred(QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, kBarGutter, 0);
    column->addStretch(1);
    column->addWidget(content);
    column->addStretch(1);
    return holder;
}

}  // namespace

ServerListView::ServerListView(QWidget* parent) : QWidget(parent) {
    const AppTheme& theme = AppTheme::darkTheme();
    _vpn = StateScope::watch<VpnProvider>(this, [this] { refresh(); });
    _settings = StateScope::watch<SettingsStore>(this, [this] {
        // Favourites and recent servers come from the settings, not from the provider, so its list
        // revision cannot be relied on to show this change.
        _rowsStale = true;
        refresh();
    });

    auto* column = new QVBoxLayout(this);
    // The gutter taken off here is added again by addBesideGutter(). With a margin of 32 and a bar
    // of 8, the page would leave 24 on the right and the other rows 8 more, while the list reaches
    // into those 8 with its bar.
    column->setContentsMargins(kMargin, kMargin, kMargin - kBarGutter, kMargin);
    column->setSpacing(0);
    addBesideGutter(column, new TextLabel(QStringLiteral("Server Locations"),
                                          theme.textTheme().headlineMedium, this));
    column->addSpacing(kStyle.countGap);
    _count = new TextLabel(QString(), theme.textTheme().bodySmall, this);
    addBesideGutter(column, _count);
    // The field's floating-label room sits above its box.
    column->addSpacing(kStyle.searchGap - TextField::kTopBleed);
    _search = new TextField(this);
    _search->setHint(QStringLiteral("Search servers..."));
    _search->setLeadingIcon(Icons::search, theme.colors().textMuted);
    _search->setAccessibleName(QStringLiteral("Search servers"));
    // The field's edit is what takes the focus; it is named, not only the frame around it.
    _search->lineEdit()->setAccessibleName(QStringLiteral("Search servers"));
    // The rows are not filtered here: the provider keeps the query, and filteredServers() applies
    // it when refresh() builds the list.
    connect(_search, &TextField::textChanged, this, [this](const QString& text) {
        if (_vpn != nullptr) {
            _vpn->setSearchQuery(text.toStdString());
        }
    });
    _favouritesOnly = new FilterChip(QStringLiteral("Favourites"), Icons::starBorder, Icons::star,
                                     theme.colors().warning, this);
    // Without a settings store there are no favourites, so the chip is hidden here and the stars
    // further down.
    _favouritesOnly->setVisible(_settings != nullptr);
    connect(_favouritesOnly, &FilterChip::toggled, this, [this] {
        // The chip's state is known to this view alone and moves no revision. The flag has to be
        // set before refresh(), which would otherwise keep the old rows.
        _rowsStale = true;
        refresh();
    });
    auto* searchRow = new QWidget(this);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(kStyle.filterGap);
    searchLayout->addWidget(_search, 1);
    searchLayout->addWidget(_favouritesOnly);
    addBesideGutter(column, searchRow);
    column->addSpacing(kStyle.bodyGap);

    auto* bodies = new QWidget(this);
    // The bodies are added in the order of the Body enumerators, because body() and refresh() cast
    // between the enumerator and the index in this layout. A new body needs the same place in
    // both.
    _bodies = new QStackedLayout(bodies);
    _bodies->addWidget(makeLoadingBody());
    _bodies->addWidget(makeErrorBody());
    _bodies->addWidget(makeNoMatchBody());
    _model = new ServerListModel(this);
    _list = new ServerList(_model, bodies);
    connect(_list, &ServerList::rowActivated, this, [this](int row) {
        if (_vpn != nullptr) {
            _vpn->selectServer(_model->serverAt(row));
        }
    });
    _list->setStarsShown(_settings != nullptr);
    connect(_list, &ServerList::favouriteToggled, this, &ServerListView::toggleFavourite);
    _bodies->addWidget(_list);
    column->addWidget(bodies, 1);
    // Comes last, as refresh() uses the count, the chip, the model and the bodies unchecked.
    refresh();
}

QWidget* ServerListView::makeLoadingBody() {
    auto* spinner = new CircularProgress(this);
    spinner->setColor(AppTheme::darkTheme().colorScheme().primary);
    spinner->setFixedSize(kStyle.spinnerSize, kStyle.spinnerSize);
    // centred() gives its content the full width, so the spinner, which has a fixed size, needs a
    // row that centres it across.
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    return centred(row, this);
}

QWidget* ServerListView::makeErrorBody() {
    const AppTheme& theme = AppTheme::darkTheme();
    const QColor muted = theme.colors().textMuted;
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new IconView(Icons::wifiOff, kStyle.errorIconSize, muted, content), 0,
                      Qt::AlignHCenter);
    column->addSpacing(kStyle.errorGap);
    auto* title = new TextLabel(QStringLiteral("Could not load servers"),
                                theme.textTheme().titleSmall, content);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(kStyle.errorTextGap);
    // Starts empty; refresh() fills it before it switches to this body.
    _errorText = new TextLabel(QString(), theme.textTheme().bodySmall.withColor(muted), content);
    _errorText->setMode(TextLabel::Mode::wrapped);
    // The label takes the full width so that it can wrap, so its text is centred inside it and not
    // the label in the column.
    _errorText->setAlignment(Qt::AlignHCenter);
    column->addWidget(_errorText);
    // The button keeps its focus ring's room around its capsule.
    column->addSpacing(kStyle.errorGap - ActionButton::kRingRoom);
    auto* retry = new ActionButton(ActionButton::Kind::filled, QStringLiteral("Retry"),
                                   theme.colorScheme().primary, Icons::refresh, content);
    // The press just starts the load; refresh() leaves this body once the provider reports a new
    // state.
    connect(retry, &ActionButton::clicked, this, [this] {
        if (_vpn != nullptr) {
            _vpn->loadServers();
        }
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return centred(content, this);
}

QWidget* ServerListView::makeNoMatchBody() {
    const AppTheme& theme = AppTheme::darkTheme();
    // The text is a start value: refresh() chooses between it and the favourites hint each time
    // this body is due.
    _noMatchText =
        new TextLabel(QString::fromLatin1(kNoMatch),
                      theme.textTheme().bodyMedium.withColor(theme.colors().textMuted), this);
    _noMatchText->setAlignment(Qt::AlignHCenter);
    return centred(_noMatchText, this);
}

// The reverse of the cast in refresh(); it holds once the constructor has added the bodies.
ServerListView::Body ServerListView::body() const {
    return static_cast<Body>(_bodies->currentIndex());
}

void ServerListView::refresh() {
    if (_vpn == nullptr) {
        return;
    }
    // Counts the whole catalogue, not the rows left by the search or the chip.
    _count->setText(QString::number(_vpn->servers().size()) + QStringLiteral(" servers available"));
    // Filtering copies the catalogue (thousands of servers); the provider also changes every
    // second while connected, so the list is built again only when it may differ.
    if (_shownRevision != _vpn->listRevision() || _rowsStale) {
        // Has to come before the choice of the body below, which asks the model for its row count.
        showRows();
        _shownRevision = _vpn->listRevision();
        _rowsStale = false;
    }
    const auto& selected = _vpn->selectedServer();
    // Set at every refresh, outside the check above, so a new selection shows without the rows
    // being built again.
    _model->setSelectedId(selected ? std::optional<std::string>(selected->id()) : std::nullopt);

    Body body = Body::list;
    // The order ranks the cases. Loading comes first, even with rows from an earlier load. An
    // error takes the page just when the catalogue is empty: with 500 servers loaded, a failed
    // connect leaves the list in place.
    if (_vpn->isLoadingServers()) {
        body = Body::loading;
    } else if (_vpn->errorMessage() && _vpn->servers().empty()) {
        _errorText->setText(QString::fromStdString(*_vpn->errorMessage()));
        body = Body::error;
    } else if (_model->rowCount() == 0) {
        // The favourites hint is for the chip without a query. With the chip on and a query typed,
        // the query may be what left no rows, so the search text is shown.
        const bool noFavourites = _favouritesOnly->isChecked() && _vpn->searchQuery().empty();
        _noMatchText->setText(QString::fromLatin1(noFavourites ? kNoFavourites : kNoMatch));
        body = Body::noMatch;
    }
    _bodies->setCurrentIndex(static_cast<int>(body));
}

// Expects a provider, which refresh() has checked. The rows arrive already filtered by the query;
// the chip then narrows them further, so both conditions apply together.
void ServerListView::showRows() {
    std::vector<VpnServer> rows = _vpn->filteredServers();
    if (_settings == nullptr) {
        _model->setServers(std::move(rows));
        return;
    }
    const std::vector<std::string>& favouriteIds = _settings->favouriteIds();
    // A set, because the chip's filter looks up each row and the catalogue can hold thousands.
    std::unordered_set<std::string> favourites(favouriteIds.begin(), favouriteIds.end());
    std::vector<VpnServer> recent;
    if (_favouritesOnly->isChecked()) {
        std::erase_if(rows,
                      [&](const VpnServer& server) { return favourites.count(server.id()) == 0; });
    } else if (_vpn->searchQuery().empty()) {
        // Recent servers are taken from the whole catalogue, so they are added just when neither
        // the chip nor a query is in force; otherwise they could show servers the filter excludes.
        recent = serversOf(_settings->recentServerIds(), _vpn->servers());
    }
    _model->setServers(std::move(rows), std::move(recent));
    // Moved from last, since the filter above still reads the set.
    _model->setFavouriteIds(std::move(favourites));
}

void ServerListView::toggleFavourite(int row) {
    // A heading row stands for no server, so it is ruled out before serverAt() is asked.
    if (_settings != nullptr && !_model->isHeading(row)) {
        // A copy of the id, not a reference: the change below can notify this view, which then
        // replaces the model's servers while the call is still running.
        const std::string id = _model->serverAt(row).id();
        _settings->setFavourite(id, !_settings->isFavourite(id));
    }
}
