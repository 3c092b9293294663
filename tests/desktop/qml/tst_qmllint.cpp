/*
 * Describes the C++ classes that the program exposes to QML and runs Qt's qmllint over the QML
 * files with those descriptions. initTestCase walks the classes' meta-objects and writes one
 * module folder per URI into a temporary directory. lint_data then turns each .qml file under the
 * QML root into a test row, and lint starts the linter once per row with both directories as
 * import paths. The temporary directory is the state they share, so the modules must be written
 * before the first lint; a failure in initTestCase makes Qt Test skip the rows.
 */
#include "factsystem/fact.h"
#include "factsystem/factgroup.h"
#include "factsystem/factmetadata.h"
#include "cardwatcher.h"
#include "filedecryptor.h"
#include "frame/qmlglobal.h"
#include "frame/screentoolscontroller.h"
#include "frame/windowsizeunitconverter.h"
#include "keymanager.h"
#include "runannouncer.h"
#include "settings/appsettings.h"
#include "settings/settingsmanager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <map>
#include <set>

namespace {

// The native QML modules, as the program registers them; the linter learns their members from
// the classes' own meta-objects, so a renamed property shows up as a lint error in QML.
struct NativeType
{
    // Dotted module name; writeNativeModules groups the table by it and turns its dots into folder
    // levels.
    const char* uri;
    const char* name;
    // Points at the class's static meta-object. The address also serves as the class's identity
    // when exports are matched to components.
    const QMetaObject* metaObject;
    // A singleton is reached by its name, without creating an object; this adds the isSingleton
    // line to the description.
    bool singleton;
    bool creatable;
};

// A class may stand here more than once, as ScreenToolsController does: a creatable type in one
// module and a singleton in another. Within one module a class must appear with a single set of
// flags, because writeComponent reads them from its first export.
const NativeType kNativeTypes[] = {
    { "FileDecryptor.Controllers", "ScreenToolsController", &ScreenToolsController::staticMetaObject, false, true },
    { "FileDecryptor", "FileDecryptor", &QmlGlobal::staticMetaObject, true, false },
    { "FileDecryptor.ScreenToolsController", "ScreenToolsController", &ScreenToolsController::staticMetaObject, true, false },
    { "WindowSizeUnitConverter", "WindowSizeUnitConverter", &WindowSizeUnitConverter::staticMetaObject, true, false },
    { "filedecryptor", "FileDecryptor", &FileDecryptor::staticMetaObject, false, true },
    { "keymanager", "KeyManager", &KeyManager::staticMetaObject, false, true },
    { "cardwatcher", "CardWatcher", &CardWatcher::staticMetaObject, false, true },
    { "runannouncer", "RunAnnouncer", &RunAnnouncer::staticMetaObject, false, true },
    { "FileDecryptor.SettingsManager", "SettingsManager", &SettingsManager::staticMetaObject, false, false },
    { "FileDecryptor.SettingsManager", "AppSettings", &AppSettings::staticMetaObject, false, false },
    { "FileDecryptor.FactSystem", "Fact", &Fact::staticMetaObject, false, true },
    { "FileDecryptor.FactSystem", "FactMetaData", &FactMetaData::staticMetaObject, false, true },
    { "FileDecryptor.FactSystem", "FactGroup", &FactGroup::staticMetaObject, false, false },
};

// Properties declared as plain object pointers whose objects always have one class; the linter is
// told that class so that QML reaching through them is checked too.
const std::map<std::pair<QByteArray, QByteArray>, const QMetaObject*> kKnownObjectTypes = {
    { { "SettingsManager", "appSettings" }, &AppSettings::staticMetaObject },
};

// The key is the class name with the property name, so the owner has to be the class that declares
// the property, not one derived from it. Both callers ensure this by looping from propertyOffset.
// Returns null for a property the table does not name.
const QMetaObject* knownObjectType(const QMetaObject* owner, const QMetaProperty& property)
{
    const auto found = kKnownObjectTypes.find({ QByteArray(owner->className()), QByteArray(property.name()) });
    return found == kKnownObjectTypes.end() ? nullptr : found->second;
}

// Marks where collect stops climbing: these two are not written out, though a described class may
// still name one of them as its prototype.
bool isQtBase(const QMetaObject* meta)
{
    return meta == &QObject::staticMetaObject || meta == &QQuickItem::staticMetaObject;
}

// Escapes nothing, which suffices for the class, property and type names passed in; text with a
// double quote inside would break the description.
QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// A type as a type description names it: the class or value type, and whether it is a pointer
// or a list of them.
struct DescribedType
{
    QString name;
    bool pointer = false;
    bool list = false;
};

// Splits a C++ type into the name and two flags that a type description wants. For example,
// QList<Fact*> loses the six characters of "QList<" and the closing bracket, which leaves Fact* as
// a list; the star then goes too, giving the name Fact with both flags set.
DescribedType describedType(const QMetaType& type, const QByteArray& typeName)
{
    // An object pointer takes its name from the class's meta-object instead of the spelling in the
    // declaration. Anything without a meta-object goes on to the text handling below.
    if (const QMetaObject* meta = type.metaObject(); meta && (type.flags() & QMetaType::PointerToQObject))
        return { QString::fromLatin1(meta->className()), true, false };
    QString name = QString::fromLatin1(typeName);
    bool list = false;
    if (name.startsWith(QLatin1String("QList<")) && name.endsWith(QLatin1Char('>'))) {
        name = name.mid(6).chopped(1).trimmed();
        list = true;
    }
    bool pointer = false;
    // Must come after the list brackets are removed, since an element's star is the last character
    // only then.
    if (name.endsWith(QLatin1Char('*'))) {
        name.chop(1);
        pointer = true;
    }
    // Qt's meta-type system calls this type ulong, so the description uses that name as well.
    if (name == QLatin1String("unsigned long"))
        name = QStringLiteral("ulong");
    return { name, pointer, list };
}

// Gives the part that properties, return types and parameters share, such as type: "Fact";
// isPointer: true. A false flag is left out instead of being written as false.
QString attributes(const DescribedType& type)
{
    QString text = QStringLiteral("type: ") + quoted(type.name);
    if (type.pointer)
        text += QStringLiteral("; isPointer: true");
    if (type.list)
        text += QStringLiteral("; isList: true");
    return text;
}

// Gathers the class, its bases and the classes reachable through properties and return values. The
// set is both the result and the guard against endless recursion when two classes refer to each
// other.
void collect(const QMetaObject* meta, std::set<const QMetaObject*>& seen)
{
    // A failed insert means that this class, and with it its bases, has been or is being walked
    // already, so the climb can end here.
    while (meta && !isQtBase(meta) && seen.insert(meta).second) {
        // Starting at the offset skips inherited properties; they are handled when the loop
        // reaches the base that declares them.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // The table is asked first because a property declared as a plain QObject pointer
            // would lead to QObject, where the walk stops at once.
            if (const QMetaObject* known = knownObjectType(meta, property))
                collect(known, seen);
            else if (property.metaType().flags() & QMetaType::PointerToQObject)
                collect(property.metaType().metaObject(), seen);
        }
        // Only return types are followed here; a class that appears solely as a parameter type is
        // not added to the set.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaType type = meta->method(i).returnMetaType();
            if (type.flags() & QMetaType::PointerToQObject)
                collect(type.metaObject(), seen);
        }
        meta = meta->superClass();
    }
}

// Writes one Component block from the members that the class itself declares; inherited ones come
// through the prototype. Exports holds the class's table entries in the current module and may be
// empty.
void writeComponent(QTextStream& out, const QMetaObject* meta, const std::vector<const NativeType*>& exports)
{
    out << "    Component {\n";
    out << "        name: " << quoted(QString::fromLatin1(meta->className())) << "\n";
    out << "        accessSemantics: \"reference\"\n";
    if (meta->superClass())
        out << "        prototype: " << quoted(QString::fromLatin1(meta->superClass()->className())) << "\n";
    // A class reached only through a property or return value has no export: its members can be
    // checked, but QML cannot name it through this module.
    if (!exports.empty()) {
        QStringList names;
        for (const NativeType* type : exports)
            names.append(quoted(QStringLiteral("%1/%2 1.0").arg(QString::fromLatin1(type->uri), QString::fromLatin1(type->name))));
        out << "        exports: [" << names.join(QStringLiteral(", ")) << "]\n";
        out << "        exportMetaObjectRevisions: [256]\n";
        out << "        isCreatable: " << (exports.front()->creatable ? "true" : "false") << "\n";
        if (exports.front()->singleton)
            out << "        isSingleton: true\n";
    }
    for (int i = meta->enumeratorOffset(); i < meta->enumeratorCount(); ++i) {
        const QMetaEnum enumerator = meta->enumerator(i);
        QStringList keys;
        for (int k = 0; k < enumerator.keyCount(); ++k)
            keys.append(quoted(QString::fromLatin1(enumerator.key(k))));
        out << "        Enum { name: " << quoted(QString::fromLatin1(enumerator.name())) << "; values: [" << keys.join(QStringLiteral(", ")) << "] }\n";
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        DescribedType type = describedType(property.metaType(), property.typeName());
        // Only the name is replaced; the pointer flag found for the declared type stays.
        if (const QMetaObject* known = knownObjectType(meta, property))
            type.name = QString::fromLatin1(known->className());
        out << "        Property { name: " << quoted(QString::fromLatin1(property.name())) << "; " << attributes(type);
        if (!property.isWritable())
            out << "; isReadonly: true";
        if (property.hasNotifySignal())
            out << "; notify: " << quoted(QString::fromLatin1(property.notifySignal().name()));
        out << " }\n";
    }
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Private slots and invokables are left out, while signals are written whatever access
        // they report.
        if (method.methodType() != QMetaMethod::Signal && method.access() == QMetaMethod::Private)
            continue;
        out << "        " << (method.methodType() == QMetaMethod::Signal ? "Signal" : "Method") << " {\n";
        out << "            name: " << quoted(QString::fromLatin1(method.name())) << "\n";
        if (method.returnMetaType().id() != QMetaType::Void) {
            out << "            " << attributes(describedType(method.returnMetaType(), method.typeName())) << "\n";
        }
        const QList<QByteArray> names = method.parameterNames();
        // value(p) yields an empty name instead of reading past the end if fewer names than
        // parameters are recorded.
        for (int p = 0; p < method.parameterCount(); ++p) {
            out << "            Parameter { name: " << quoted(QString::fromLatin1(names.value(p))) << "; "
                << attributes(describedType(method.parameterMetaType(p), method.parameterTypeName(p))) << " }\n";
        }
        out << "        }\n";
    }
    out << "    }\n";
}

// One folder per module under root, with its qmldir and type description.
bool writeNativeModules(const QString& root)
{
    // Several table rows can share a URI, and they have to end up in one description, so they are
    // grouped before any file is written.
    std::map<QString, std::vector<const NativeType*>> modules;
    for (const NativeType& type : kNativeTypes)
        modules[QString::fromLatin1(type.uri)].push_back(&type);

    for (const auto& [uri, types] : modules) {
        // FileDecryptor.FactSystem, for example, becomes the folder FileDecryptor/FactSystem under
        // root, which is where the linter looks for a module of that name.
        const QString dir = root + QLatin1Char('/') + QString(uri).replace(QLatin1Char('.'), QLatin1Char('/'));
        if (!QDir().mkpath(dir))
            return false;
        QFile qmldir(dir + QStringLiteral("/qmldir"));
        if (!qmldir.open(QIODevice::WriteOnly))
            return false;
        // The stream is a temporary, so its text is flushed to the file at the end of this
        // statement.
        QTextStream(&qmldir) << "module " << uri << "\ntypeinfo plugins.qmltypes\ndepends QtQuick auto\n";

        // Built anew for each module, so a class that two modules reach is described in both.
        std::set<const QMetaObject*> reachable;
        for (const NativeType* type : types)
            collect(type->metaObject, reachable);
        QFile qmltypes(dir + QStringLiteral("/plugins.qmltypes"));
        if (!qmltypes.open(QIODevice::WriteOnly))
            return false;
        // Declared after the file so that it is destroyed, and thereby flushed, while the file is
        // still open.
        QTextStream out(&qmltypes);
        out << "import QtQuick.tooling 1.2\n\nModule {\n";
        for (const QMetaObject* meta : reachable) {
            std::vector<const NativeType*> exports;
            for (const NativeType* type : types) {
                if (type->metaObject == meta)
                    exports.push_back(type);
            }
            writeComponent(out, meta, exports);
        }
        out << "}\n";
    }
    return true;
}

// Without the environment variable this gives /resources/qml, which the existence check in
// initTestCase is there to catch.
QString qmlRoot()
{
    return qEnvironmentVariable("VAULTRIX_SOURCE_DIR") + QStringLiteral("/resources/qml");
}

} // namespace

// Every QML file of the interface passes the linter, with the native modules described from
// the program's own classes.
class TestQmlLint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lint_data();
    void lint();

private:
    // Lives as long as the test object, so the folders are there for each lint row and are removed
    // at the end.
    QTemporaryDir m_nativeModules;
};

void TestQmlLint::initTestCase()
{
    QVERIFY(m_nativeModules.isValid());
    QVERIFY(writeNativeModules(m_nativeModules.path()));
    QVERIFY2(QDir(qmlRoot()).exists(), qPrintable(qmlRoot()));
}

void TestQmlLint::lint_data()
{
    QTest::addColumn<QString>("file");
    QDirIterator files(qmlRoot(), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    QStringList found;
    while (files.hasNext())
        found.append(files.next());
    // The directory iterator promises no order; sorting keeps the rows the same from run to run.
    found.sort();
    for (const QString& file : std::as_const(found))
        QTest::newRow(qPrintable(QDir(qmlRoot()).relativeFilePath(file))) << file;
}

void TestQmlLint::lint()
{
    QFETCH(QString, file);

    QStringList arguments {
        QStringLiteral("-I"), m_nativeModules.path(),
        QStringLiteral("-I"), qmlRoot(),
        // Controls name objects bound to deferred properties on purpose: aliases and states reach them.
        QStringLiteral("--deferred-property-id"), QStringLiteral("info"),
    };
    // Views reach the main window's ids, functions and context properties by dynamic scope.
    const QString relative = QDir(qmlRoot()).relativeFilePath(file);
    // For a file under QmlControls or QmlResources, unqualified access keeps its normal severity
    // and can fail the row. A file anywhere else has it lowered to info.
    if (!relative.startsWith(QLatin1String("QmlControls/")) && !relative.startsWith(QLatin1String("QmlResources/")))
        arguments << QStringLiteral("--unqualified") << QStringLiteral("info");
    arguments << file;

    QProcess linter;
    // Merges standard error into the output, so the single readAll below sees both.
    linter.setProcessChannelMode(QProcess::MergedChannels);
    linter.start(QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/qmllint"), arguments);
    // Allows 60 seconds per file. It also returns false when the linter could not be started, and
    // errorString then says why.
    QVERIFY2(linter.waitForFinished(60000), qPrintable(linter.errorString()));
    // Only the findings that fail the run, each with the line it points at.
    const QStringList lines = QString::fromLocal8Bit(linter.readAll()).split(QLatin1Char('\n'));
    QStringList findings;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String("Warning:")) || lines[i].startsWith(QLatin1String("Error:"))
            || lines[i].contains(QLatin1String(": Expected token"))) {
            // Takes the following line too, as that is where the linter quotes the source; the
            // bounds check covers a finding on the last line.
            findings.append(lines[i]);
            if (i + 1 < lines.size())
                findings.append(lines[i + 1]);
        }
    }
    // The exit code decides, not the findings: they only shape the message. If the linter fails
    // without a recognised line, its whole output is shown instead.
    const bool clean = linter.exitStatus() == QProcess::NormalExit && linter.exitCode() == 0;
    QVERIFY2(clean,
             qPrintable(findings.isEmpty() ? lines.join(QLatin1Char('\n')) : findings.join(QLatin1Char('\n'))));
}

// A core application is enough, because only static meta-objects are read and no QML or GUI object
// is created.
QTEST_GUILESS_MAIN(TestQmlLint)
#include "tst_qmllint.moc"
