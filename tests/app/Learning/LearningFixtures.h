#pragma once
// Small learning states for the learning views' tests: an account's Sent
// folder, its plan, and checkpoints holding a chosen number of mails inside
// their period.

#include "ScrivlaCore/Learning/AccountLearningState.h"

#include "Scrivla/UI/ConfirmationDialog.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace scrivla::test {

inline MailFolder sentFolder(const QString& accountID, const QString& accountName,
                             const QString& mailbox = QStringLiteral("Sent"))
{
    return {accountID, accountName, {accountID + QStringLiteral("@example.com")}, {mailbox}};
}

inline AccountLearningPlan learningPlan(const QString& id, const QString& name, bool withFolder = true,
                                        bool enabled = true)
{
    AccountLearningPlan plan{id, name, std::nullopt, HistoryWindow::sixMonths, enabled};
    if (withFolder)
        plan.folder = sentFolder(id, name);
    return plan;
}

struct CheckpointShape {
    qint64 mails = 5;
    bool completed = true;
    std::optional<QString> language = std::nullopt;
    std::optional<QString> greeting = std::nullopt;
    qint64 words = 50;
};

// A scan of the plan's folder with `shape.mails` mails of the last days.
inline LearningCheckpoint learningCheckpoint(const AccountLearningPlan& plan, const QDateTime& now,
                                             CheckpointShape shape = {})
{
    std::vector<int> ids;
    for (int id = 1; id <= shape.mails; ++id)
        ids.push_back(id);
    LearningCheckpoint checkpoint(plan.folder.value_or(sentFolder(plan.id, plan.name)), plan.window,
                                  now.addDays(-1), ids);
    for (int id = 1; id <= shape.mails; ++id) {
        StyleObservation observation;
        observation.id = id;
        observation.date = now.addSecs(-3600 * id);
        observation.digest = QString::number(id).repeated(2);
        observation.words = shape.words;
        observation.sentences = 4;
        observation.paragraphs = 2;
        observation.language = shape.language;
        observation.greeting = shape.greeting;
        checkpoint.observations.push_back(observation);
    }
    checkpoint.processed = shape.mails;
    if (shape.completed)
        checkpoint.completedAt = now.addSecs(-60);
    return checkpoint;
}

// Presses the button titled `choice` of an open confirmation.
inline void answer(QMessageBox* box, const QString& choice)
{
    ASSERT_NE(box, nullptr);
    QAbstractButton* pressed = confirmationButton(*box, choice);
    ASSERT_NE(pressed, nullptr);
    pressed->click();
    processEvents();
}

} // namespace scrivla::test
