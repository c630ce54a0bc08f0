// The voice step: the default tone (five cards and a live example), the
// default reply length and the native languages, each stored the moment it is
// chosen.

#include "WelcomeSteps.h"

#include "WelcomeCoordinator.h"
#include "WelcomeLook.h"
#include "WelcomeOptionCard.h"

#include "Scrivla/Settings/NativeLanguagesView.h"
#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Model/ReplyLength.h"
#include "ScrivlaCore/Model/ReplyTone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <ranges>

namespace scrivla {

// The controls only write to the store; they never update each other. The refresh closure near the
// end reads the store and sets the cards, the example and the picker, once at build time and again
// on every change signal. The handlers hold the store by reference, so it has to outlive the
// returned widget.
QWidget* WelcomeStepContent::voice(const WelcomeStepContext& context, QWidget* parent)
{
    PreferencesStore& preferences = context.coordinator.preferences();
    auto* content = new QWidget(parent);
    QVBoxLayout* column = WelcomeLook::column(content, 18);
    column->addWidget(new WelcomeStepHeader(QStringLiteral("How should you sound?"),
                                            QStringLiteral("Choose a default. You can always adjust it for a "
                                                           "particular reply."),
                                            context.services.typography, content));

    // Holds the same cards as the list below, in the same order, but paired with their tones, so
    // that the refresh can tell which card stands for the stored one.
    std::vector<std::pair<ReplyTone, WelcomeOptionCard*>> cards;
    QList<WelcomeOptionCard*> faces;
    for (const ReplyTone tone : allCases(std::type_identity<ReplyTone>())) {
        auto* card = new WelcomeOptionCard(title(tone), detail(tone), content);
        card->setObjectName(QStringLiteral("tone.") + rawValue(tone));
        // The tone is captured by value because the loop variable is gone by the time of a click;
        // the content as context object ends the connection with the step.
        QObject::connect(card, &QAbstractButton::clicked, content, [&preferences, tone] {
            // The whole value is read afresh, one field changed and the whole written back. A copy
            // taken when the step was built would undo a reply length chosen since then.
            ReplyPreferences value = preferences.value();
            value.tone = tone;
            preferences.setValue(std::move(value));
        });
        cards.emplace_back(tone, card);
        faces.append(card);
    }
    column->addLayout(WelcomeOptionCard::grid(faces));

    auto* preview = new WelcomeBox(VelmTheme::white(0.045), 12, content);
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(16, 16, 16, 16);
    previewColumn->setSpacing(9);
    previewColumn->addWidget(WelcomeLook::label(QStringLiteral("A LITTLE PREVIEW"),
                                                WelcomeLook::font(9, QFont::DemiBold, 1.5), WelcomeLook::cream(), false,
                                                preview));
    // Starts empty; the refresh below fills it in before the step is returned.
    QLabel* example = WelcomeLook::label(QString(), WelcomeLook::font(13), Qt::white, true, preview);
    example->setObjectName(QStringLiteral("tonePreview"));
    previewColumn->addWidget(example);
    column->addWidget(preview);

    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(WelcomeLook::label(QStringLiteral("Reply length"), WelcomeLook::font(12, QFont::Medium),
                                            Qt::white, false, content));
    lengthRow->addStretch(1);
    const auto lengths = allCases(std::type_identity<ReplyLength>());
    // The picker keeps no link to the cards: it gets its selection through the first function of
    // the binding and stores a choice through the second, which changes only the length and leaves
    // the tone as it stands.
    auto* picker = new NativePreferencePicker<ReplyLength>(
        QStringLiteral("Default reply length"),
        PreferenceBinding<ReplyLength>{[&preferences] { return preferences.value().length; },
                                       [&preferences](const ReplyLength& length) {
                                           ReplyPreferences value = preferences.value();
                                           value.length = length;
                                           preferences.setValue(std::move(value));
                                       }},
        std::vector<ReplyLength>(lengths.begin(), lengths.end()),
        [](const ReplyLength& length) { return title(length); }, content);
    picker->setObjectName(QStringLiteral("replyLength"));
    picker->setFixedWidth(150);
    lengthRow->addWidget(picker);
    column->addLayout(lengthRow);

    auto* languages = new NativeLanguagesView(preferences, content);
    languages->setObjectName(QStringLiteral("nativeLanguages"));
    column->addWidget(languages);

    // The card list is captured by copy, since the local vector ends with this function while the
    // closure lives on in the connection. The copied pointers stay good as long as the content,
    // which parents the widgets.
    const auto refresh = [&preferences, cards, example, picker] {
        const ReplyTone current = preferences.value().tone;
        for (const auto& [tone, card] : cards)
            card->setSelected(tone == current);
        // The qualified name is needed: the label captured as `example` hides the function that
        // supplies the sample text.
        example->setText(scrivla::example(current));
        picker->refresh();
    };
    refresh();
    // With the content as context, the connection goes when the step is replaced, so a later
    // preference change cannot reach deleted widgets.
    QObject::connect(&preferences, &PreferencesStore::changed, content, refresh);
    return content;
}

} // namespace scrivla
