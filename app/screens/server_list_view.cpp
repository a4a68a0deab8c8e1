/*
 * Shows the server catalogue with a count, a search field and one of four stacked bodies. Typed
 * text goes to the provider as a query, and the matches come back through refresh, which copies
 * the provider's filtered list into the model; the view does no filtering itself. A pressed row is
 * looked up in that model and handed to the provider as the selection. refresh also picks the body
 * from the provider's loading state, its error and the model's row count.
 */
#include "app/screens/server_list_view.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/providers/vpn_provider.h"
#include "app/theme/app_theme.h"
#include "app/ui/action_button.h"
#include "app/ui/circular_progress.h"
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
};
constexpr ViewStyle kStyle;

// The list's scroll bar stands in the page's right margin, so the rows end where the search
// field ends; everything else keeps the bar's width free on the right.
constexpr int kBarGutter = ThemedScrollBar::kThickness;

void addBesideGutter(QVBoxLayout* column, QWidget* widget) {
    auto* row = new QHBoxLayout();
    // Gives back the width that the page's right margin lacks, so these widgets end at the full
    // margin.
    row->setContentsMargins(0, 0, kBarGutter, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    column->addLayout(row);
}

// Centred vertically; across, the content takes the full width and centres its own items.
QWidget* centred(QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    // Leaves out the scroll bar's strip, so the content is centred under the search field and not
    // across the wider body area.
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

    auto* column = new QVBoxLayout(this);
    // The right margin is narrower by the bar's width. With a bar of 8 it is 24: rows beside the
    // gutter add 8 and end at 32, while the list reaches into the strip with its bar.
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
    connect(_search, &TextField::textChanged, this, [this](const QString& text) {
        if (_vpn != nullptr) {
            _vpn->setSearchQuery(text.toStdString());
        }
    });
    addBesideGutter(column, _search);
    column->addSpacing(kStyle.bodyGap);

    auto* bodies = new QWidget(this);
    _bodies = new QStackedLayout(bodies);
    // The stack numbers its pages in the order they are added, and Body is cast to and from those
    // numbers. Loading, error, no match and list must stay in this order, as 0 to 3.
    _bodies->addWidget(makeLoadingBody());
    _bodies->addWidget(makeErrorBody());
    _bodies->addWidget(makeNoMatchBody());
    _model = new ServerListModel(this);
    _list = new ServerList(
        _model,
        [this](int row) {
            if (_vpn != nullptr) {
                // The row counts within the filtered model and not the catalogue: during a search,
                // row 0 is the first match.
                _vpn->selectServer(_model->serverAt(row));
            }
        },
        bodies);
    _bodies->addWidget(_list);
    column->addWidget(bodies, 1);
    // Comes last because refresh uses the error text, the model and the stack.
    refresh();
}

QWidget* ServerListView::makeLoadingBody() {
    auto* spinner = new CircularProgress(this);
    spinner->setColor(AppTheme::darkTheme().colorScheme().primary);
    spinner->setFixedSize(kStyle.spinnerSize, kStyle.spinnerSize);
    // centred() gives its content the full width, so the spinner gets a row of its own to centre
    // it.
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
    _errorText = new TextLabel(QString(), theme.textTheme().bodySmall.withColor(muted), content);
    _errorText->setMode(TextLabel::Mode::wrapped);
    _errorText->setAlignment(Qt::AlignHCenter);
    // Added without an alignment so the label gets the full width to wrap in; its text is centred
    // inside the label instead.
    column->addWidget(_errorText);
    column->addSpacing(kStyle.errorGap);
    column->addWidget(new ActionButton(
                          ActionButton::Kind::filled, QStringLiteral("Retry"),
                          theme.colorScheme().primary, Icons::refresh,
                          [this] {
                              if (_vpn != nullptr) {
                                  // Only starts the load; the body changes when the provider
                                  // notifies.
                                  _vpn->loadServers();
                              }
                          },
                          content),
                      0, Qt::AlignHCenter);
    return centred(content, this);
}

QWidget* ServerListView::makeNoMatchBody() {
    const AppTheme& theme = AppTheme::darkTheme();
    auto* text =
        new TextLabel(QStringLiteral("No servers match your search"),
                      theme.textTheme().bodyMedium.withColor(theme.colors().textMuted), this);
    text->setAlignment(Qt::AlignHCenter);
    return centred(text, this);
}

ServerListView::Body ServerListView::body() const {
    return static_cast<Body>(_bodies->currentIndex());
}

void ServerListView::refresh() {
    // Without a provider the stack stays on its first page, the loading body, and the count stays
    // empty.
    if (_vpn == nullptr) {
        return;
    }
    // Counts the whole catalogue and not the matches: 5000 servers with 3 matches still reads
    // "5000 servers available".
    _count->setText(QString::number(_vpn->servers().size()) + QStringLiteral(" servers available"));
    // Filtering copies the catalogue (thousands of servers); the provider also changes every
    // second while connected, so the list is built again only when it may differ.
    if (_shownRevision != _vpn->listRevision()) {
        // The shown revision starts empty, and an empty optional differs from any number, so the
        // first refresh fills the model even at revision 0.
        _model->setServers(_vpn->filteredServers());
        _shownRevision = _vpn->listRevision();
    }
    const auto& selected = _vpn->selectedServer();
    // Outside the revision check, because the selection can change while the list stays the same.
    // No selection clears the mark.
    _model->setSelectedId(selected ? std::optional<std::string>(selected->id()) : std::nullopt);

    // The order of the tests decides. Loading comes first, so a retry shows the spinner even if an
    // old error is still set. An error takes over the body only while the catalogue is empty, so a
    // failed connection leaves loaded servers on screen.
    Body body = Body::list;
    if (_vpn->isLoadingServers()) {
        body = Body::loading;
    } else if (_vpn->errorMessage() && _vpn->servers().empty()) {
        _errorText->setText(QString::fromStdString(*_vpn->errorMessage()));
        body = Body::error;
    } else if (_model->rowCount() == 0) {
        // This also covers an empty catalogue without an error, since only the model's rows are
        // counted.
        body = Body::noMatch;
    }
    _bodies->setCurrentIndex(static_cast<int>(body));
}
