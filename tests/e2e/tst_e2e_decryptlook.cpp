/*
 * Measures the decrypt view while it runs: the rectangles of its items are brought into scene
 * coordinates and compared for overlap, containment and distance. choose() puts files into the
 * view through the open-files handler, and decryptToResults() runs over files that cannot be
 * decrypted, so that the rows have failure reasons to show. The tests share one application and
 * nothing is reset between them, so a test may find the rows, the selected pair or the mouse
 * position of the one before; the test that changes the language sets it back itself.
 */
#include "e2emain.h"
#include "testfiles.h"
#include "testhome.h"
#include "uidriver.h"

#include "frame/filedialogs.h"
#include "keymanager.h"

#include <QDir>
#include <QFont>
#include <QTextLayout>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The decrypt view as drawn: nothing that covers, overlaps or runs past what it belongs to.
class TestDecryptLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropHintWasDrawnOverTheRows();
    void twoReasonTipsShowedAtOnce();
    void rowFocusFrameWasClippedAndRanPastTheSeparator();
    void longKeyNameTouchedTheComboArrow();
    void japaneseEndMessageLeftOneCharacterAlone();
    void cleanupTestCase();

private:
    bool choose(const QStringList& files);
    bool decryptToResults();
    QStringList badFiles();
    QStringList m_answer;
    QTemporaryDir m_files;
};

namespace {
const QString kPassword = QStringLiteral("password1");
// Forty of a wide letter, so that the name cannot fit the key box and has to be cut.
const QString kLongName = QString(40, QLatin1Char('W'));

// Items have different parents, so their own x and y cannot be compared; in scene coordinates they
// can.
QRectF sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The rows as shown: each cut to the list that clips them.
QList<QRectF> shownRows()
{
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    QList<QRectF> rows;
    for (QQuickItem* item : UiDriver::allItems()) {
        if (!item->objectName().startsWith(QLatin1String("resultRow_")) || !UiDriver::isShown(item))
            continue;
        const QRectF shown = sceneRect(item).intersected(sceneRect(list));
        // A row scrolled out of the list has nothing in common with it and is left out.
        if (!shown.isEmpty())
            rows << shown;
    }
    return rows;
}

// Every reason tip of the result rows that shows.
int tipsShown()
{
    int shown = 0;
    for (QQuickItem* item : UiDriver::allItems()) {
        // Direct children only: a deeper search would count the same tip again for each item above
        // it.
        for (QObject* tip : item->findChildren<QObject*>(QStringLiteral("resultReasonTip"), Qt::FindDirectChildrenOnly))
            shown += tip->property("visible").toBool() ? 1 : 0;
    }
    return shown;
}
} // namespace

void TestDecryptLook::initTestCase()
{
    QVERIFY(m_files.isValid());
    QVERIFY(QDir().mkpath(TestHome::documentsDir()));
    {
        // Both pairs are made before the application starts, so its key box offers them from the
        // beginning.
        KeyManager earlier;
        QCOMPARE(earlier.generateKeyPair(QStringLiteral("first"), kPassword), 1UL);
        QCOMPARE(earlier.generateKeyPair(kLongName, kPassword), 1UL);
    }
    FileDialogs::setOpenFilesHandler([this](const QString&, const QString&, const QString&) { return m_answer; });
    QVERIFY(UiDriver::start());
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
}

void TestDecryptLook::cleanupTestCase()
{
    FileDialogs::setOpenFilesHandler({});
}

bool TestDecryptLook::choose(const QStringList& files)
{
    // Set before the click, because the handler reads m_answer when the button asks for files.
    m_answer = files;
    return UiDriver::click(UiDriver::item(QStringLiteral("chooseFileButton")));
}

// Files no pair opens.
QStringList TestDecryptLook::badFiles()
{
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << m_files.filePath(QStringLiteral("BAD%1.JP_").arg(i));
        // File 0 is 4096 times 'a', file 1 'b' and file 2 'c': plain filler with no encrypted
        // content.
        if (!TestFiles::write(files.last(), QByteArray(4096, char('a' + i))))
            return {};
    }
    return files;
}

// A run over files no pair opens: each row then has a reason to tell.
bool TestDecryptLook::decryptToResults()
{
    // Stops with false at the first step that fails. On true the message is closed and the view
    // has one result icon for each of the three files.
    const QStringList files = badFiles();
    const QString out = m_files.filePath(QStringLiteral("out"));
    if (files.isEmpty() || !choose(files) || !QDir().mkpath(out))
        return false;
    // The pair is found by name, since the box also lists the long one and its order is not relied
    // on.
    const int first = UiDriver::item(QStringLiteral("selectPrivateKey"))->property("model").toStringList().indexOf(
        QStringLiteral("first"));
    if (!UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("selectPrivateKey")), first)
        || !UiDriver::startDecryption(kPassword, out))
        return false;
    if (!QTest::qWaitFor([] { return !UiDriver::openMessages().isEmpty(); }, 60000))
        return false;
    UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().constLast());
    return QTest::qWaitFor([] { return UiDriver::openMessages().isEmpty(); })
        && UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source").size() == files.size();
}

// A drag over files already chosen laid the hint over their rows.
void TestDecryptLook::dropHintWasDrawnOverTheRows()
{
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << m_files.filePath(QStringLiteral("IMG_%1.JP_").arg(i));
        // These files are chosen but not decrypted, so their content does not matter.
        QVERIFY(TestFiles::write(files.last(), QByteArray(100, 'x')));
    }
    QVERIFY(choose(files));
    QTRY_COMPARE(shownRows().size(), files.size());

    UiDriver::FileDrag drag({ QUrl::fromLocalFile(m_files.path()) });
    QVERIFY(drag.enter(UiDriver::item(QStringLiteral("decryptSeparator"))));
    QQuickItem* hint = nullptr;
    QTRY_VERIFY((hint = UiDriver::item(QStringLiteral("dropHint"))));
    QVERIFY(UiDriver::isShown(UiDriver::item(QStringLiteral("dropHintText"), hint)));
    // Measured again while the hint shows, because the rows may have moved or been cut to make
    // room for it.
    const QList<QRectF> rows = shownRows();
    // Without this an empty list would skip the loop and the test would pass with nothing
    // compared.
    QVERIFY(!rows.isEmpty());
    for (const QRectF& row : rows)
        QVERIFY2(!sceneRect(hint).intersects(row), "the hint covers a row");
    // Inside the result area all the same.
    QVERIFY(sceneRect(UiDriver::item(QStringLiteral("resultDisplay"))).contains(sceneRect(hint)));
    drag.leave();
    QTRY_VERIFY(!UiDriver::item(QStringLiteral("dropHint")));
}

// The keyboard's row and the row under the mouse each showed their reason.
void TestDecryptLook::twoReasonTipsShowedAtOnce()
{
    QVERIFY(decryptToResults());
    // The corner of the window, away from the rows, so that the one tip counted next belongs to
    // the keyboard's row.
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    list->forceActiveFocus(Qt::TabFocusReason);
    QTRY_COMPARE(tipsShown(), 1);

    QQuickItem* other = UiDriver::itemsByPosition(QStringLiteral("resultRow_2")).value(0);
    QVERIFY(other);
    // A quarter along the row and halfway down, turned into window coordinates, which mouseMove()
    // expects.
    QTest::mouseMove(UiDriver::window(), other->mapToScene(QPointF(other->width() / 4, other->height() / 2)).toPoint());
    QObject* otherTip = other->findChild<QObject*>(QStringLiteral("resultReasonTip"));
    QTRY_VERIFY(otherTip->property("visible").toBool());
    // Gives a second tip time to appear or stay. The count is then taken once, since a retrying
    // check would be content with a single good moment.
    QTest::qWait(50);
    QCOMPARE(tipsShown(), 1);

    // The mouse gone, the keyboard's row tells again.
    QTest::mouseMove(UiDriver::window(), QPoint(1, 1));
    // This has to be waited for first: while the mouse's tip still shows, the count is 1 as well,
    // and the next line would prove nothing about the keyboard's row.
    QTRY_VERIFY(!otherTip->property("visible").toBool());
    QTRY_COMPARE(tipsShown(), 1);
}

// The ring of the keyboard's row lay beyond the row, so the list cut it, and the row reached past
// the separator to the window's edge.
void TestDecryptLook::rowFocusFrameWasClippedAndRanPastTheSeparator()
{
    QQuickItem* list = UiDriver::item(QStringLiteral("resultDisplayArea"));
    // Uses the rows an earlier test left behind and makes its own if there are none, so the test
    // also works when run alone.
    if (UiDriver::propertyByPosition(QStringLiteral("fileResultIcon"), "source").isEmpty())
        QVERIFY(decryptToResults());
    list->forceActiveFocus(Qt::TabFocusReason);
    const int current = list->property("currentIndex").toInt();
    QQuickItem* row = UiDriver::itemsByPosition(QStringLiteral("resultRow_%1").arg(current)).value(0);
    QVERIFY(row);
    QQuickItem* frame = row->findChild<QQuickItem*>(QStringLiteral("focusFrame"));
    QTRY_VERIFY(frame && UiDriver::isShown(frame));

    const QRectF frameRect = sceneRect(frame);
    QVERIFY2(sceneRect(row).contains(frameRect), "the ring lies outside its row");
    QVERIFY2(sceneRect(list).contains(frameRect), "the list cuts the ring");
    const QRectF separator = sceneRect(UiDriver::item(QStringLiteral("decryptSeparator")));
    // Half a pixel is allowed for positions that are not whole numbers.
    QVERIFY2(sceneRect(row).right() <= separator.right() + 0.5, "the row runs past the separator");
    QVERIFY(sceneRect(row).right() < UiDriver::window()->width());
}

// The "..." of a long name cut to the box met its arrow.
void TestDecryptLook::longKeyNameTouchedTheComboArrow()
{
    QQuickItem* wrapper = UiDriver::item(QStringLiteral("selectPrivateKey"));
    const int index = wrapper->property("model").toStringList().indexOf(kLongName);
    QVERIFY(index >= 0);
    QVERIFY(UiDriver::chooseComboEntry(wrapper, index));
    QTRY_COMPARE(wrapper->property("currentText").toString(), kLongName);

    QQuickItem* text = UiDriver::item(QStringLiteral("zephyrinComboBoxText"), wrapper);
    QQuickItem* arrow = UiDriver::items(QStringLiteral("zephyrinComboBoxIndicator"), wrapper).value(0);
    QVERIFY(text && arrow);
    // The dots are looked for in the text itself, so this also proves that the name really was
    // cut; an uncut name would make the distance below meaningless.
    QVERIFY(text->property("text").toString().endsWith(QLatin1String("...")));
    // Where the drawn text, elided or not, ends.
    const qreal drawnRight = text->mapToScene(QPointF(text->property("leftPadding").toReal()
                                                          + text->property("contentWidth").toReal(), 0)).x();
    const qreal arrowLeft = arrow->mapToScene(QPointF(0, 0)).x();
    // With the text ending at 100 and the arrow starting at 104 the gap of 4 passes; an arrow at
    // 103 fails.
    QVERIFY2(arrowLeft - drawnRight >= 4, qPrintable(QStringLiteral("text ends %1 px before the arrow")
                                                          .arg(arrowLeft - drawnRight)));
}

// Wrapped at the message's widest width, "Failed to decrypt some files" in Japanese left its
// last character alone on the second line.
void TestDecryptLook::japaneseEndMessageLeftOneCharacterAlone()
{
    QVERIFY(UiDriver::showView(QStringLiteral("settingsWindow")));
    QVERIFY(UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("languageComboBox")), 2));
    QVERIFY(UiDriver::showView(QStringLiteral("decryptWindow")));
    // Also closes the end message, which the test leaves open on purpose while it measures it. The
    // guard runs on a failed check too, so later tests do not meet a Japanese view.
    const auto english = qScopeGuard([] {
        while (!UiDriver::openMessageTexts().isEmpty())
            UiDriver::acknowledgeMessage(UiDriver::openMessageTexts().last());
        UiDriver::showView(QStringLiteral("settingsWindow"));
        UiDriver::chooseComboEntry(UiDriver::item(QStringLiteral("languageComboBox")), 1);
        UiDriver::showView(QStringLiteral("decryptWindow"));
    });
    const QString out = m_files.filePath(QStringLiteral("out-ja"));
    QVERIFY(QDir().mkpath(out));
    QVERIFY(choose(badFiles()));
    // Both pairs were made with this password, so it fits whichever of the two an earlier test
    // left selected.
    QVERIFY(UiDriver::startDecryption(kPassword, out));
    QTRY_COMPARE_WITH_TIMEOUT(UiDriver::openMessageTexts(), QStringList { QStringLiteral("復号に失敗したファイルがあります") },
                              60000);

    QQuickItem* label = UiDriver::item(QStringLiteral("simpleMessageText"), UiDriver::popupItem(UiDriver::openMessages().constLast()));
    QVERIFY(label);
    // Until the popup is laid out the label can have no width, and lines measured against zero
    // would say nothing.
    QTRY_VERIFY(label->width() > 0);
    // The label's own lines, laid out again the way the label lays them out.
    const QString text = label->property("text").toString();
    QTextLayout layout(text, label->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> lengths;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it has to be set before the length is
        // read.
        line.setLineWidth(label->width());
        lengths << line.textLength();
    }
    layout.endLayout();
    // The lengths count only if this layout breaks the text into as many lines as the label does.
    QCOMPARE(lengths.size(), label->property("lineCount").toInt());
    QStringList shown;
    for (int length : lengths)
        shown << QString::number(length);
    // The message has 16 characters: one line of 16 passes, and so does 14 and 2, but 15 and 1
    // fails.
    QVERIFY2(lengths.size() == 1 || lengths.constLast() > 1,
             qPrintable(QStringLiteral("characters per line: %1").arg(shown.join(QLatin1String(", ")))));
}

VAULTRIX_E2E_MAIN(TestDecryptLook)

#include "tst_e2e_decryptlook.moc"
