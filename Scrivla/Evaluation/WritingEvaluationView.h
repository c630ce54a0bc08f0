#pragma once
// The writing evaluation window: a window-modal sheet that makes its own
// evaluation model over the account store it is given, runs, stops and
// exports the synthetic benchmark, compares the blinded sets of one fixture
// and shows what the benchmark has used. Every opening is a new window and a
// new, empty evaluation; any dismissal stops a run.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace scrivla::platform {
class SentenceTokenizer;
class WordTokenizer;
} // namespace scrivla::platform

namespace scrivla {

class AccountStore;
class AppTypography;
class Clock;
class EvaluationSaveLocation;
class NativePreferencePickerBase;
class ProgressSpinner;
class VelmButton;
class WritingEvaluationModel;
class WritingEvaluationResultSets;

class WritingEvaluationView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 800;
    // The available height of the primary screen; none without a screen.
    using ScreenHeight = std::function<std::optional<int>()>;
    using Coin = std::function<bool()>;

    struct Environment {
        AccountStore& ai;
        Clock& clock;
        AppTypography& typography;
        const platform::WordTokenizer& words;
        const platform::SentenceTokenizer& sentences;
        ScreenHeight screenHeight = {};
        // The export's file chooser; a file dialog over this window when none.
        std::shared_ptr<EvaluationSaveLocation> saveLocation = nullptr;
        Coin coin = {};
    };

    explicit WritingEvaluationView(Environment environment, QWidget* parent = nullptr);
    ~WritingEvaluationView() override;

    // clamp(available − 70, 500, 670); 670 without a screen.
    static int heightFor(std::optional<int> availableHeight);
    static QString usageLine(qsizetype records, qint64 tokens, double dollars, const QLocale& locale);

    // Made on first show.
    WritingEvaluationModel* model() const { return m_model.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void render();

    Environment m_environment;
    std::unique_ptr<WritingEvaluationModel> m_model;
    QWidget* m_backdrop = nullptr;
    VelmButton* m_run = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    VelmButton* m_stop = nullptr;
    VelmButton* m_export = nullptr;
    QCheckBox* m_examples = nullptr;
    VelmButton* m_cases = nullptr;
    QLabel* m_progress = nullptr;
    NativePreferencePickerBase* m_fixture = nullptr;
    QCheckBox* m_reveal = nullptr;
    WritingEvaluationResultSets* m_sets = nullptr;
    QLabel* m_usage = nullptr;
};

} // namespace scrivla
