/*
 * Tests the document side of drafting: taking files in, choosing them in a dialog, matching them
 * to a draft, and building and verifying requests. Imports run either through the real readers,
 * installed by SetUp(), or through a held importer that answers when the test clock moves.
 * Documents and directions feed into the request, and stored verification reports count only while
 * that request is unchanged. Tests therefore call settle() where a check needs finished
 * preparation, and advance the clock for waits and expiry.
 */
#include "tests/app/Drafting/DraftComposerModelFixture.h"

#include "Scrivla/Drafting/DocumentFileChooser.h"

#include "Platform/Documents/LinuxDocumentText.h"
#include "Platform/Pdf/PopplerPdf.h"
#include "Platform/Vision/HeifImageSource.h"
#include "Platform/Vision/TesseractTextRecognizer.h"
#include "ScrivlaCore/PreDraft/InboxPreDraftPolicy.h"
#include "tests/app/support/DraftComposerModelTestAccess.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>

using namespace scrivla;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using scrivla::test::HeldImporter;
using scrivla::test::libraryDocument;

namespace {

// The first text is the refusal given before reading, for an empty or oversized choice; listFull
// comes after reading, when the draft already holds four.
const QString tooMany = u"Add up to 4 documents to this email. Each file may contain multiple pages."_s;
const QString listFull = u"Add up to 4 documents to this email. Remove one before adding more."_s;
const QString unsupported = u"Choose a PDF, Word (.docx), text, Markdown, RTF, PNG, JPEG, or HEIC file."_s;

class DraftDocumentsTest : public test::DraftComposerModelTest {
protected:
    void SetUp() override
    {
        DraftComposerModelTest::SetUp();
        // makeModel() hands over the importer as it stands at that moment, so a test that wants
        // another one must replace it before building its model.
        importer = DraftComposerModel::importerFactory(
            clock, DocumentImporter::Readers{documentText, pdf, images, recognizer});
    }


    // Runs an import to its end; the result the completion was given.
    std::optional<bool> import(DraftComposerModel& model, const QList<QUrl>& locations)
    {
        // No value means the import was refused at once, false that it ran but added nothing. The
        // completion writes to this local, hence the wait before returning.
        std::optional<bool> added;
        if (!model.importDocuments(locations, [&added](bool value) { added = value; }))
            return std::nullopt;
        EXPECT_TRUE(test::waitUntil([&added] { return added.has_value(); }));
        return added;
    }

    platform::LinuxDocumentText documentText;
    platform::PopplerPdf pdf;
    platform::HeifImageSource images;
    platform::TesseractTextRecognizer recognizer;
};

} // namespace

TEST_F(DraftDocumentsTest, RefusalsBeforeReading)
{
    const auto model = makeModel();
    const QUrl text = writeFile(u"a.txt"_s, "Alpha");
    struct Case {
        const char* name;
        QList<QUrl> locations;
        QString message;
    };
    // The same URL five times still counts as five: the limit is on entries, not on distinct
    // files.
    const std::vector<Case> cases = {
        {"no file", {}, tooMany},
        {"five files", {text, text, text, text, text}, tooMany},
        {"a web address", {QUrl(u"https://example.org/a.txt"_s)}, unsupported},
        {"a folder", {QUrl::fromLocalFile(folder.path())}, unsupported},
        {"an unknown type", {writeFile(u"a.exe"_s, "MZ")}, unsupported},
    };
    for (const Case& c : cases) {
        model->setError(std::nullopt);
        EXPECT_FALSE(model->importDocuments(c.locations)) << c.name;
        EXPECT_EQ(model->error(), c.message) << c.name;
        EXPECT_FALSE(model->isImporting()) << c.name;
    }
    EXPECT_TRUE(model->temporaryDocuments().isEmpty());

    // While a reply is being generated the refusal is silent, unlike the cases above.
    DraftComposerModelTestAccess(*model).setIsGenerating(true);
    model->setError(std::nullopt);
    EXPECT_FALSE(model->importDocuments({text}));
    EXPECT_FALSE(model->error());
}

TEST_F(DraftDocumentsTest, ASuccessfulImportSelectsExactlyTheDraftsDocuments)
{
    const auto model = makeModel();
    int changes = 0;
    QObject::connect(model.get(), &DraftComposerModel::temporaryDocumentsChanged, [&changes] { ++changes; });
    // An unrelated selection and an old error are planted so that the import has to replace the
    // one and clear the other.
    model->setSelectedDocuments({QUuid::createUuid()});
    model->setError(u"Old"_s);
    const std::optional<bool> added =
        import(*model, {writeFile(u"notes.md"_s, "# Notes\nBring the contract."), writeFile(u"SCAN.TXT"_s, "Invoice 4711")});
    ASSERT_EQ(added, true);
    ASSERT_EQ(model->temporaryDocuments().size(), 2);
    std::set<QUuid> ids;
    for (const ReferenceDocument& document : model->temporaryDocuments()) {
        EXPECT_EQ(document.automaticUse, false);
        EXPECT_EQ(document.sharedAcrossAccounts, true);
        ids.insert(document.id);
    }
    EXPECT_EQ(model->selectedDocuments(), ids);
    EXPECT_FALSE(model->automaticDocumentSelection());
    EXPECT_FALSE(model->isImporting());
    EXPECT_FALSE(model->error());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model->isPreparingContext());

    // The same text again: nothing added, no message.
    EXPECT_EQ(import(*model, {writeFile(u"copy.txt"_s, "Invoice   4711")}), false);
    // Three spaces against one in SCAN.TXT: a longer run of spaces does not make a text new. The
    // import itself ran, which is why the result is false and not empty.
    EXPECT_EQ(model->temporaryDocuments().size(), 2);
    EXPECT_FALSE(model->error());
    EXPECT_EQ(changes, 1);

    // Up to four, and the fifth is refused after reading.
    EXPECT_EQ(import(*model, {writeFile(u"c.txt"_s, "Third"), writeFile(u"d.txt"_s, "Fourth")}), true);
    // Two documents plus two fill the list. One more file passes the check on the number chosen,
    // so it is read and then refused with the other text.
    EXPECT_EQ(import(*model, {writeFile(u"e.txt"_s, "Fifth")}), false);
    EXPECT_EQ(model->error(), listFull);
    EXPECT_EQ(model->temporaryDocuments().size(), 4);

    // A file that cannot be read gives its own message.
    model->removeTemporaryDocument(model->temporaryDocuments().back().id);
    // The removal leaves three documents, so a full list cannot be the reason for this failure.
    EXPECT_EQ(import(*model, {writeFile(u"broken.pdf"_s, "not a pdf")}), false);
    EXPECT_EQ(model->error(), u"This document couldn’t be read. Try exporting it as a PDF or text file."_s);
}

TEST_F(DraftDocumentsTest, AnUpperCaseExtensionIsAccepted)
{
    // The factory keeps the address of held, which is declared before the model and so destroyed
    // after it. It does not open the file, so four bytes are enough.
    HeldImporter held{&clock, {}};
    importer = held.factory();
    const auto heldModel = makeModel();
    EXPECT_TRUE(heldModel->importDocuments({writeFile(u"x.PDF"_s, "%PDF")}));
    EXPECT_TRUE(heldModel->isImporting());
    EXPECT_FALSE(heldModel->importDocuments({writeFile(u"y.txt"_s, "y")})) << "one import at a time";
    clock.advance(1s);
    test::processEvents();
    EXPECT_EQ(heldModel->temporaryDocuments().size(), 1);
}

TEST_F(DraftDocumentsTest, CancellingAnImportLeavesNoTrace)
{
    HeldImporter held{&clock, {}};
    importer = held.factory();
    const auto model = makeModel();
    std::optional<bool> added;
    ASSERT_TRUE(model->importDocuments({writeFile(u"a.txt"_s, "A")}, [&added](bool value) { added = value; }));
    test::processEvents();
    // The held importer takes no notice of the cancellation token, so cancelling does not cut its
    // wait short; the model has to keep a late answer out.
    model->cancelWork();
    EXPECT_FALSE(model->isImporting());
    clock.advance(1s);
    test::processEvents();
    // The completion is still called, with false, so a caller waiting for an answer gets one.
    EXPECT_EQ(added, false);
    EXPECT_TRUE(model->temporaryDocuments().isEmpty());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isImporting());
}

TEST_F(DraftDocumentsTest, OnlyTheLastChooserIsImported)
{
    HeldImporter held{&clock, {}};
    importer = held.factory();
    std::vector<std::function<void(std::optional<QList<QUrl>>)>> open;
    chooser = [&open](std::function<void(std::optional<QList<QUrl>>)> answer) { open.push_back(answer); };
    const auto model = makeModel();
    model->chooseDocuments();
    model->chooseDocuments();
    ASSERT_EQ(open.size(), 2u);
    const QUrl first = writeFile(u"first.txt"_s, "1");
    const QUrl second = writeFile(u"second.txt"_s, "2");
    // The second call to chooseDocuments() has already replaced this request, so its answer is
    // dropped even though it comes first.
    open[0](QList<QUrl>{first});
    open[1](QList<QUrl>{second});
    test::processEvents();
    ASSERT_EQ(held.calls.size(), 1);
    EXPECT_EQ(held.calls.front(), QList<QUrl>{second});

    // Dismissed, or chosen while generating: nothing.
    open.clear();
    held.calls.clear();
    // Lets the import of second.txt finish, so that it cannot be what keeps the calls below empty.
    clock.advance(1s);
    test::processEvents();
    model->chooseDocuments();
    open.back()(std::nullopt);
    DraftComposerModelTestAccess(*model).setIsGenerating(true);
    model->chooseDocuments();
    test::processEvents();
    // One entry, from the dismissed chooser: while generating, the chooser is not even opened.
    EXPECT_EQ(open.size(), 1u);
    EXPECT_TRUE(held.calls.isEmpty());
}

namespace {

// The files a chooser's dialog lists in its folder, once it has read it.
QStringList listedFiles(QFileDialog& dialog)
{
    // The children looked up are those of Qt's own widget dialog. A dialog without them gives an
    // empty list, which fails the caller's comparison.
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto* list = dialog.findChild<QListView*>(u"listView"_s);
    if (!model || !list)
        return {};
    const QString folder = dialog.directory().absolutePath();
    bool loaded = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                     [&loaded, folder](const QString& path) { loaded = loaded || path == folder; });
    // Both the folder's signal and visible rows are awaited, because the names are read from the
    // view. An empty folder therefore ends in the empty result once the wait runs out.
    if (!test::waitUntil([&] { return loaded && list->model()->rowCount(list->rootIndex()) > 0; }))
        return {};
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names.append(list->model()->index(row, 0, list->rootIndex()).data().toString());
    // The sort is case-sensitive with capitals first, which is why Offer.PDF comes before
    // notes.txt in the expected list.
    names.sort();
    return names;
}

} // namespace

// The chooser names each type once and lists files of those types whatever
// the case of their extension; it opens in the person's home, later in the
// folder files were last taken from in this run.
TEST_F(DraftDocumentsTest, TheChooserListsEveryCaseOfATypeAndOpensWhereFilesWereLastTaken)
{
    const QString filter = DocumentFileChooser::nameFilter();
    EXPECT_EQ(filter, u"Documents (*.pdf *.docx *.txt *.md *.rtf *.png *.jpg *.jpeg *.heic)"_s);

    test::TempFolder home;
    // Qt takes the home folder from HOME on Unix, so this points the dialog at a folder of the
    // test's own for as long as the variable is in scope.
    const test::ScopedEnvironmentVariable homeVariable("HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkpath(u"Letters"_s);
    const QString letters = QDir(home.path()).filePath(u"Letters"_s);
    for (const QString& name : {u"Offer.PDF"_s, u"scan.Heic"_s, u"notes.txt"_s, u"setup.exe"_s}) {
        QFile file(QDir(letters).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Not where the program was started from.
    const std::unique_ptr<QFileDialog> fresh(
        DocumentFileChooser::dialog(DocumentFileChooser::title, QFileDialog::ExistingFiles));
    EXPECT_EQ(fresh->directory().absolutePath(), QDir(home.path()).absolutePath());

    for (const QFileDialog::FileMode mode : {QFileDialog::ExistingFiles, QFileDialog::ExistingFile}) {
        SCOPED_TRACE(int(mode));
        const std::unique_ptr<QFileDialog> first(DocumentFileChooser::dialog(DocumentFileChooser::title, mode));
        EXPECT_EQ(first->fileMode(), mode);
        EXPECT_EQ(first->nameFilters(), QStringList{filter});
        first->setDirectory(letters);
        first->show();
        EXPECT_EQ(listedFiles(*first), (QStringList{u"Offer.PDF"_s, u"notes.txt"_s, u"scan.Heic"_s}));
        // Typed as a person would: the name field has the focus.
        auto* name = first->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_NE(name, nullptr);
        name->setText(u"Offer.PDF"_s);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(first.get(), "accept");
        EXPECT_EQ(first->result(), QDialog::Accepted);

        const std::unique_ptr<QFileDialog> next(DocumentFileChooser::dialog(DocumentFileChooser::title, mode));
        EXPECT_EQ(next->directory().absolutePath(), letters);
    }

    // A remembered folder that is gone gives the home again.
    ASSERT_TRUE(QDir(letters).removeRecursively());
    const std::unique_ptr<QFileDialog> after(
        DocumentFileChooser::dialog(DocumentFileChooser::title, QFileDialog::ExistingFiles));
    EXPECT_EQ(after->directory().absolutePath(), QDir(home.path()).absolutePath());
}

TEST_F(DraftDocumentsTest, RemovingADocumentDropsItsSelection)
{
    const auto model = makeModel();
    ReferenceDocument kept = libraryDocument(u"Kept"_s, clock.now());
    ReferenceDocument dropped = libraryDocument(u"Dropped"_s, clock.now());
    model->setTemporaryDocuments({kept, dropped});
    model->setSelectedDocuments({kept.id, dropped.id});
    // Lets the preparation caused by the setup finish, so that the pending one seen below stems
    // from the removal. The counter is attached afterwards so that it sees the removal alone.
    settle();
    int changes = 0;
    QObject::connect(model.get(), &DraftComposerModel::temporaryDocumentsChanged, [&changes] { ++changes; });
    model->removeTemporaryDocument(dropped.id);
    EXPECT_EQ(model->temporaryDocuments(), QList<ReferenceDocument>{kept});
    EXPECT_EQ(model->selectedDocuments(), std::set<QUuid>{kept.id});
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model->isPreparingContext());
    EXPECT_FALSE(model->contextIsCurrent());
}

TEST_F(DraftDocumentsTest, MatchingDocuments)
{
    struct Case {
        const char* name;
        bool temporaryOnly;
        bool automatic;
        bool selected;
        bool expired;
        bool otherAccount;
        bool matching;
    };
    // With temporaryOnly a document needs automatic choice or its own selection; without it
    // neither is asked for. The last two rows set both and still expect no match, since expiry and
    // the account limit override them.
    const std::vector<Case> cases = {
        {"library mode", false, false, false, false, false, true},
        {"composer, automatic", true, true, false, false, false, true},
        {"composer, selected", true, false, true, false, false, true},
        {"composer, neither", true, false, false, false, false, false},
        {"expired", false, true, true, true, false, false},
        {"another account's", false, true, true, false, true, false},
    };
    // Under the seven-day rule a document dated eight days back has expired, while one dated now
    // has not.
    library.policy = LibraryRetentionPolicy{LibraryStorageDuration::sevenDays, clock.now().addDays(-30)};
    for (const Case& c : cases) {
        const auto model = makeModel();
        model->setStyleAccountID(u"mine"_s);
        ReferenceDocument document = libraryDocument(u"Doc"_s, c.expired ? clock.now().addDays(-8) : clock.now());
        if (c.otherAccount) {
            document.sharedAcrossAccounts = false;
            document.allowedAccountIDs = std::set{u"theirs"_s};
        }
        model->setUsesTemporaryDocumentsOnly(c.temporaryOnly);
        model->setTemporaryDocuments({document});
        model->setAutomaticDocumentSelection(c.automatic);
        model->setSelectedDocuments(c.selected ? std::set{document.id} : std::set<QUuid>{});
        // Read before settle() because the answer can be true only while a preparation is pending;
        // afterwards it is false even for a match.
        EXPECT_EQ(model->isMatchingDocuments(), c.matching) << c.name;
        settle();
        EXPECT_FALSE(model->isMatchingDocuments()) << c.name << ": no preparation runs";
        EXPECT_TRUE(model->includesDocuments()) << c.name;
    }
}

TEST_F(DraftDocumentsTest, TheGenerationRequest)
{
    learning.share = false;
    const auto model = makeModel();
    settle();
    const QString defaults = ReplyPreferences::defaultDirections(model->tone(), model->length(), false);
    // Directions of nothing but whitespace are replaced by the defaults for the tone and length in
    // use.
    model->setDirections(u"  \n "_s);
    EXPECT_EQ(model->makeDraftInput().directions(), defaults);

    model->setDirections(QString(model->directionsLimit(), u'x'));
    EXPECT_EQ(model->makeDraftInput().directions().size(), 2000);
    // Two requests built from an unchanged model are equal, which the inequality check after the
    // tone change relies on.
    EXPECT_EQ(model->makeDraftInput(), model->makeDraftInput());

    model->setIncludeAlternative(false);
    EXPECT_TRUE(model->makeDraftInput().includeAlternative());
    EXPECT_EQ(model->makeDraftInput().effort(), DraftEffort::standard);
    model->setMoreCare(true);
    EXPECT_EQ(model->makeDraftInput().effort(), DraftEffort::careful);

    const DraftInput before = model->makeDraftInput();
    model->setTone(ReplyTone::formal);
    EXPECT_NE(model->makeDraftInput(), before);
    EXPECT_EQ(model->makeDraftInput().documents(), model->contextPlan().documents());

    // Only the examples are added here; the language stays the "de" that the scripted preparer
    // supplied during settle().
    PersonalWritingContext personal = model->personalization();
    personal.examples = {AuthorizedWritingExample{u"Hi there"_s, u"en"_s}};
    model->setPersonalization(personal);
    struct Case {
        bool applyStyle;
        bool useStyle;
        bool share;
        bool style;
        bool examples;
    };
    // Style needs both applyStyle and useStyle; examples need share on top. The second row has
    // style without examples, and in the fourth applyStyle and share bring neither without
    // useStyle.
    for (const Case& c : std::vector<Case>{{true, true, true, true, true},
                                           {true, true, false, true, false},
                                           {false, true, true, false, false},
                                           {true, false, true, false, false}}) {
        model->setApplyStyle(c.applyStyle);
        learning.style = c.useStyle;
        learning.share = c.share;
        Q_EMIT learning.changed();
        const DraftInput input = model->makeDraftInput();
        EXPECT_EQ(input.writingStyle().has_value(), c.style);
        EXPECT_EQ(input.historicalExamples().isEmpty(), !c.examples);
        EXPECT_EQ(input.expectedLanguage(), u"de"_s);
    }
}

TEST_F(DraftDocumentsTest, ReportsCountForFiveMinutesWhileTheRequestStands)
{
    const auto model = makeModel();
    model->setMessage(u"Can we meet on Friday?"_s);
    settle();
    // Two of the three share a text. Reports are kept by the digest of the text, so three
    // suggestions give two reports.
    const QList<DraftSuggestion> suggestions = {{u"Natural"_s, u"Yes, Friday works."_s},
                                                {u"Alternative"_s, u"Yes, Friday works."_s},
                                                {u"Other"_s, u"Let us meet on Monday."_s}};
    model->verifySuggestions(suggestions);
    EXPECT_EQ(model->verificationReports().size(), 2u);
    ASSERT_TRUE(model->verificationInput());
    EXPECT_EQ(*model->verificationInput(), model->makeDraftInput());
    const auto report = model->verificationReport(u"Yes, Friday works."_s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->textDigest, InboxPreDraftPolicy::digest(u"Yes, Friday works."_s));

    // 299 seconds is still inside the five minutes; at exactly 300 the report no longer counts.
    clock.advance(299s);
    EXPECT_TRUE(model->verificationReport(u"Yes, Friday works."_s));
    clock.advance(1s);
    EXPECT_FALSE(model->verificationReport(u"Yes, Friday works."_s));
    EXPECT_FALSE(model->isVerifiedReady(u"Yes, Friday works."_s));

    // Checked "in the future": never counts.
    ReplyVerificationEngine::Result future =
        ReplyVerificationEngine::check(suggestions.front(), *model->verificationRequest(), false,
                                       {tokenizer, store->languageRecognizer()});
    // An age of minus ten seconds would pass a plain upper limit of 300, so a future time has to
    // be ruled out separately. The report is stored with the current input, so a changed request
    // is not what rejects it.
    future.report.checkedAt = clock.now().addSecs(10);
    model->storeVerification({future}, *model->verificationRequest(), model->makeDraftInput());
    EXPECT_FALSE(model->verificationReport(u"Yes, Friday works."_s));

    // Other directions make every report stale.
    model->verifySuggestions(suggestions);
    EXPECT_TRUE(model->verificationReport(u"Yes, Friday works."_s));
    // New directions change what makeDraftInput() returns, so it no longer equals the input stored
    // with the reports. The clock has not moved, so age plays no part.
    model->setDirections(u"Keep it short"_s);
    EXPECT_FALSE(model->verificationReport(u"Yes, Friday works."_s));
}

TEST_F(DraftDocumentsTest, RecheckingAnEditedReply)
{
    const auto model = makeModel();
    model->setMessage(u"Can we meet on Friday?"_s);
    settle();
    const DraftSuggestion suggestion{u"Natural"_s, u"Yes, Friday works."_s};
    model->verifySuggestions({suggestion});
    const ReplyVerificationReport stored = *model->verificationReport(suggestion.text);

    // With the clock moved on, a new check would carry a later checkedAt, so equality shows that
    // the stored report was returned.
    clock.advance(10s);
    EXPECT_EQ(model->recheckEditedReply(suggestion.text), stored) << "an unchanged reply is not checked again";

    const ReplyVerificationReport edited = model->recheckEditedReply(u"Yes, Friday at ten works."_s);
    EXPECT_EQ(edited.checkedAt, clock.now());
    EXPECT_EQ(model->verificationReports().size(), 2u);
    EXPECT_EQ(model->verificationReport(u"Yes, Friday at ten works."_s), edited);

    model->verifySuggestions({suggestion});
    EXPECT_EQ(model->verificationReports().size(), 1u) << "re-verifying drops the edited entry";

    // The context changed: the edited text is checked against nothing and
    // stored, the stored request and input stay.
    const auto request = model->verificationRequest();
    const auto input = model->verificationInput();
    // A new library document changes the context, so the stored input no longer stands for the
    // current one.
    library.update([this](auto& l) { l.saved.append(libraryDocument(u"New"_s, clock.now())); });
    const ReplyVerificationReport alone = model->recheckEditedReply(u"Friday it is."_s);
    EXPECT_EQ(alone.checkedAt, clock.now());
    EXPECT_EQ(model->verificationReports().size(), 2u);
    // The report is in the map, yet verificationReport() returns nothing for it below, as it does
    // not count while the stored input is out of date.
    EXPECT_TRUE(model->verificationReports().contains(alone.textDigest));
    ASSERT_TRUE(model->verificationRequest());
    EXPECT_EQ(model->verificationRequest()->now, request->now);
    EXPECT_EQ(model->verificationRequest()->sources, request->sources);
    EXPECT_EQ(model->verificationInput(), input);
    EXPECT_FALSE(model->verificationReport(u"Friday it is."_s));
}
