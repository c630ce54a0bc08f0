#pragma once
// The composer's writing-style card: the "Learned style" switch, the "Auto"
// toggle with the tone and length pickers, and the row of learned styles
// (or the line saying tone and length are used). Every choice is written
// straight into the drafting model; the whole card rests while the
// composition is busy.

#include "Scrivla/Drafting/StyleLearningSource.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace scrivla {

class NewEmailComposerView;
class ReplyAutomaticStyleToggle;
class VelmGlassCard;
class VelmSwitch;

class ComposerWritingStyleSection final : public QWidget {
    Q_OBJECT

public:
    static inline const QString heading = QStringLiteral("Writing style");
    static inline const QString switchTitle = QStringLiteral("Learned style");
    static inline const QString autoTitle = QStringLiteral("Auto");
    static inline const QString autoToolTip = QStringLiteral("Adapt tone and length to your request and documents.");
    static inline const QString toneTitle = QStringLiteral("Email tone");
    static inline const QString lengthTitle = QStringLiteral("Email length");
    static inline const QString chooseHint = QStringLiteral("Choose a learned style, or use the tone and length above.");
    static inline const QString explanation =
        QStringLiteral("Using your tone and length. Learned styles can be enabled in Writing style.");

    // What the style row shows.
    enum class StyleRow { chips, explanation, nothing };
    struct StyleRowState {
        StyleRow row = StyleRow::explanation;
        // The hint under the chips: no ready style is the chosen one.
        bool hint = false;

        bool operator==(const StyleRowState&) const = default;
    };
    static StyleRowState styleRow(bool applied, bool allowed, bool anyReady, bool oneSelected);

    // One learned style to choose.
    class Chip final : public QAbstractButton {
    public:
        Chip(const StyleLearningSource::ReadyScan& scan, QWidget* parent = nullptr);

        const StyleLearningSource::ReadyScan& scan() const { return m_scan; }
        QSize sizeHint() const override;

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        StyleLearningSource::ReadyScan m_scan;
    };

    explicit ComposerWritingStyleSection(NewEmailComposerView& view);

    void refresh();

    VelmGlassCard* card() const { return m_card; }
    VelmSwitch* learnedSwitch() const { return m_switch; }
    ReplyAutomaticStyleToggle* autoToggle() const { return m_auto; }
    CompactPreferencePicker<ReplyTone>* tonePicker() const { return m_tone; }
    CompactPreferencePicker<ReplyLength>* lengthPicker() const { return m_length; }
    QScrollArea* chipRow() const { return m_chipRow; }
    QList<Chip*> chips() const { return m_chips; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* explanationLabel() const { return m_explanation; }

private:
    QList<StyleLearningSource::ReadyScan> readyScans() const;
    void rebuildChips(const QList<StyleLearningSource::ReadyScan>& scans);

    NewEmailComposerView& m_view;
    VelmGlassCard* m_card;
    VelmSwitch* m_switch;
    ReplyAutomaticStyleToggle* m_auto;
    CompactPreferencePicker<ReplyTone>* m_tone;
    CompactPreferencePicker<ReplyLength>* m_length;
    QScrollArea* m_chipRow;
    QHBoxLayout* m_chipLayout;
    QList<Chip*> m_chips;
    QList<StyleLearningSource::ReadyScan> m_shownScans;
    QLabel* m_hint;
    QLabel* m_explanation;
};

} // namespace scrivla
