/*
 * Shows the dialog around the evaluation: run controls, options, fixture choice, result cards and
 * a usage line. The model and the widgets are created at the first show, model first because the
 * widgets connect to it, and both are kept for later shows. Input goes to the model's setters, and
 * every `changed` signal runs `render`, which copies the model's state back into the widgets with
 * their signals blocked where they would write to the model again. Hiding the dialog stops a run
 * but keeps its results.
 */
#include "WritingEvaluationView.h"

#include "WritingEvaluationModel.h"
#include "WritingEvaluationResultSets.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/LabelText.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/ProgressSpinner.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/VelmTickBox.h"

#include "ScrivlaCore/Policy/ReplyPrompt.h"
#include "ScrivlaCore/Usage/WritingEvaluationFixture.h"
#include "ScrivlaCore/Support/CountedText.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace scrivla {

using namespace Qt::StringLiterals;

namespace {

// Uses the available area, which leaves out space reserved by the desktop such as a task bar.
// Gives none when there is no primary screen, and `heightFor` then uses its full height.
std::optional<int> primaryScreenHeight()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry().height();
    return std::nullopt;
}

// A file dialog over the window, not blocking it.
class FileDialogSaveLocation final : public EvaluationSaveLocation {
public:
    explicit FileDialogSaveLocation(QWidget* window) : m_window(window) {}
    void choose(const QString& defaultName, std::function<void(std::optional<QString>)> answer) override
    {
        // The dialog is created anew for each request and deletes itself on closing. If the window
        // is gone by now the guarded pointer is null and the dialog simply has no parent.
        auto* dialog = new QFileDialog(m_window, QString(), defaultName);
        VelmTheme::darken(*dialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Accepting and cancelling both end in `finished`, so this one handler covers both
        // answers: a path only when the dialog was accepted with a file selected, otherwise none.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
            const QStringList files = dialog->selectedFiles();
            answer(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.front()) : std::nullopt);
        });
        // Returns at once, so `choose` ends before the user has answered; the callback is copied
        // into the handler to outlive this call.
        dialog->open();
    }

private:
    QPointer<QWidget> m_window;
};

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Keeps the order of the fixture list, because the picker reports an index that `build` uses to
// look up the fixture in that same list.
QStringList fixtureTitles()
{
    QStringList titles;
    for (const WritingEvaluationFixture& fixture : WritingEvaluationFixtures::all())
        titles.append(fixture.title);
    return titles;
}

} // namespace

// Leaves 70 pixels of the available height free, within limits of 500 and 670. A height of 650
// gives 580, 900 gives 670, and 540 gives 500 because 470 is below the lower limit.
int WritingEvaluationView::heightFor(std::optional<int> availableHeight)
{
    return availableHeight ? std::clamp(*availableHeight - 70, 500, 670) : 670;
}

// The token count follows the locale's digit grouping, so 12345 reads 12,345 in US English, while
// the estimate has a point and five decimals in every locale: 0.0123 becomes $0.01230.
QString WritingEvaluationView::usageLine(qsizetype records, qint64 tokens, double dollars, const QLocale& locale)
{
    return counted(records, u"completed request record"_s, u"completed request records"_s) + u" · "_s
           + locale.toString(tokens) + u' ' + forCount(tokens, u"reported token"_s, u"reported tokens"_s)
           + u" · estimated $"_s + QString::asprintf("%.5f", dollars) + u" · prompt "_s
           + ReplyPrompt::version();
}

WritingEvaluationView::WritingEvaluationView(Environment environment, QWidget* parent)
    : QDialog(parent), m_environment(std::move(environment))
{
    setWindowTitle(u"Writing evaluation"_s);
    setWindowModality(Qt::WindowModal);
    setPalette(VelmTheme::darkPalette());
    setFont(AppTypography::systemFont(12));
    // A caller may supply its own screen height and save location. Filling the gaps here lets
    // `showEvent` and the export button use both without checking.
    if (!m_environment.screenHeight)
        m_environment.screenHeight = &primaryScreenHeight;
    if (!m_environment.saveLocation)
        m_environment.saveLocation = std::make_shared<FileDialogSaveLocation>(this);
}

WritingEvaluationView::~WritingEvaluationView() = default;

// The size is worked out at each show, so a changed screen height takes effect when the dialog is
// opened again.
void WritingEvaluationView::showEvent(QShowEvent* event)
{
    if (!m_model) {
        m_model = std::make_unique<WritingEvaluationModel>(m_environment.ai, m_environment.clock, m_environment.words,
                                                           m_environment.sentences, m_environment.coin);
        // Connected to `render` only after `build`, since `render` uses the widgets without null
        // checks. The result cards connect themselves during `build` and so update before `render`
        // on each change.
        build();
        connect(m_model.get(), &WritingEvaluationModel::changed, this, &WritingEvaluationView::render);
    }
    setFixedSize(width, heightFor(m_environment.screenHeight()));
    // Brings the widgets up to date before the window appears; on a first show no change signal
    // may have come yet.
    render();
    QDialog::showEvent(event);
    m_model->refreshServiceMetrics();
}

// Done, Escape and the window's close button all lead here, so no run goes on behind a closed
// dialog. The model survives with its request count, so after a run the dialog reopens with the
// results and the run button still disabled.
void WritingEvaluationView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (m_model)
        m_model->stop();
}

void WritingEvaluationView::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The backdrop is not in the layout and has to follow the size by hand. A resize can arrive
    // before the first show has built it, hence the check.
    if (m_backdrop)
        m_backdrop->setGeometry(rect());
}

// Must run once and only after the model exists: buttons and boxes connect straight to it, and the
// result cards take a reference to it. Texts, ticks and enabled states that depend on the model
// are left to `render`.
void WritingEvaluationView::build()
{
    m_backdrop = new VelmGlassBackdrop(VelmGlassKind::sheet, Qt::transparent, this);
    m_backdrop->setGeometry(rect());
    // Put at the bottom of the stack so that it paints behind the controls, which are its
    // siblings.
    m_backdrop->lower();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title = new QHBoxLayout;
    auto* heading = plainLabel(u"Writing evaluation"_s, m_environment.typography.font(AppTypography::Weight::semibold, 24),
                               VelmTheme::primaryText(), this);
    heading->setWordWrap(false);
    title->addWidget(heading);
    title->addStretch(1);
    // The kit's quiet button for every button but the primary one: one look.
    auto* done = new VelmButton(u"Done"_s, VelmButton::Style::quiet, this);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    title->addWidget(done);
    layout->addLayout(title);

    layout->addWidget(plainLabel(u"Fictional emails only. Up to 12 fast-engine requests compare unpersonalized and "
                                 u"personalized prompting. This uses your reply allowance. No real mail or local "
                                 u"writing history is loaded."_s,
                                 AppTypography::systemFont(10), VelmTheme::secondaryText(), this));

    auto* controls = new QHBoxLayout;
    m_run = new VelmButton(u"Run synthetic benchmark"_s, VelmButton::Style::primary, this);
    connect(m_run, &QAbstractButton::clicked, m_model.get(), &WritingEvaluationModel::run);
    controls->addWidget(m_run);
    m_spinner = new ProgressSpinner(12, this);
    controls->addWidget(m_spinner);
    m_stop = new VelmButton(u"Stop"_s, VelmButton::Style::quiet, this);
    connect(m_stop, &QAbstractButton::clicked, m_model.get(), &WritingEvaluationModel::stop);
    controls->addWidget(m_stop);
    controls->addStretch(1);
    m_export = new VelmButton(u"Export results…"_s, VelmButton::Style::quiet, this);
    connect(m_export, &QAbstractButton::clicked, this, [this] { m_model->exportResults(*m_environment.saveLocation); });
    controls->addWidget(m_export);
    layout->addLayout(controls);

    auto* options = new QHBoxLayout;
    m_examples = new VelmTickBox(u"Include fictional style excerpts in the personalized arm"_s, this);
    m_examples->setFont(AppTypography::systemFont(10));
    connect(m_examples, &QCheckBox::toggled, m_model.get(), &WritingEvaluationModel::setIncludeExamples);
    options->addWidget(m_examples);
    m_cases = new VelmButton(QString(), VelmButton::Style::quiet, this);
    auto* menu = new QMenu(m_cases);
    for (const WritingEvaluationFixture& fixture : WritingEvaluationFixtures::all()) {
        QAction* action = menu->addAction(literalLabel(fixture.title));
        action->setCheckable(true);
        // The id travels with the action so that `render` can tell which fixture each menu entry
        // stands for.
        action->setData(fixture.id);
        // Changes a copy of the set and gives it back whole, because the model signals a change
        // only through its setter.
        connect(action, &QAction::toggled, this, [this, id = fixture.id](bool checked) {
            QSet<QString> ids = m_model->runFixtureIDs();
            if (checked)
                ids.insert(id);
            else
                ids.remove(id);
            m_model->setRunFixtureIDs(std::move(ids));
        });
    }
    m_cases->setMenu(menu);
    options->addWidget(m_cases);
    options->addStretch(1);
    layout->addLayout(options);

    m_progress = plainLabel(QString(), AppTypography::systemFont(10), VelmTheme::teal(), this);
    layout->addWidget(m_progress);

    auto* fixtureRow = new QHBoxLayout;
    fixtureRow->addWidget(plainLabel(u"Fixture"_s, AppTypography::systemFont(12), VelmTheme::primaryText(), this));
    m_fixture = new NativePreferencePickerBase(this);
    // The index counts from zero in the full fixture list, matching the titles `render` hands to
    // the picker.
    connect(m_fixture, &NativePreferencePickerBase::picked, this, [this](int index) {
        m_model->setFixtureID(WritingEvaluationFixtures::all().at(index).id);
    });
    fixtureRow->addWidget(m_fixture);
    m_reveal = new VelmTickBox(u"Reveal arms"_s, this);
    connect(m_reveal, &QCheckBox::toggled, m_model.get(), &WritingEvaluationModel::setReveal);
    fixtureRow->addWidget(m_reveal);
    fixtureRow->addStretch(1);
    layout->addLayout(fixtureRow);

    // Takes all the height the fixed rows leave over, so a lower window shrinks the cards and not
    // the controls.
    m_sets = new WritingEvaluationResultSets(*m_model, this);
    layout->addWidget(m_sets, 1);

    m_usage = plainLabel(QString(), AppTypography::systemFont(10), VelmTheme::secondaryText(), this);
    layout->addWidget(m_usage);
}

// Safe to call repeatedly: it derives every shown value from the model and writes nothing back.
void WritingEvaluationView::render()
{
    const WritingEvaluationModel& model = *m_model;
    // True until the model has counted its first request. After that the run button, the excerpt
    // option and the case menu stay disabled even once the run has ended, while the fixture picker
    // and the reveal box remain usable.
    const bool fresh = model.requests() == 0;
    m_run->setEnabled(!model.running() && fresh);
    m_spinner->setVisible(model.running());
    m_stop->setVisible(model.running());
    // Service metrics alone are enough to export, so the button can be enabled before any run.
    m_export->setEnabled(!model.results().isEmpty() || model.serviceMetrics().has_value());
    {
        // Without the block, a tick set from here would emit `toggled`, call the model's setter
        // and, as the setter signals every time, enter `render` again from within itself.
        const QSignalBlocker quiet(m_examples);
        m_examples->setChecked(model.includeExamples());
    }
    m_examples->setEnabled(fresh);
    m_cases->setText(u"Run cases ("_s + QString::number(model.runFixtureIDs().size()) + u")"_s);
    m_cases->setEnabled(fresh);
    for (QAction* action : m_cases->menu()->actions()) {
        // Blocked per action for the same reason: each tick would otherwise rewrite the set of
        // cases while this loop is still going through it.
        const QSignalBlocker quiet(action);
        action->setChecked(model.runFixtureIDs().contains(action->data().toString()));
        action->setEnabled(fresh);
    }
    m_progress->setText(model.progress());
    const QList<WritingEvaluationFixture>& fixtures = WritingEvaluationFixtures::all();
    // Turns the stored id into a list position: the third fixture gives 2, and an id that matches
    // no fixture gives -1, meaning nothing is selected.
    const auto selected = std::ranges::find(fixtures, model.fixtureID(), &WritingEvaluationFixture::id);
    m_fixture->apply(fixtureTitles(), selected == fixtures.end() ? -1 : int(selected - fixtures.begin()), QString(),
                     u"Fixture"_s);
    {
        const QSignalBlocker quiet(m_reveal);
        m_reveal->setChecked(model.reveal());
    }
    m_usage->setText(usageLine(model.results().size(), model.reportedTokens(), model.estimatedDollars(), locale()));
}

} // namespace scrivla
