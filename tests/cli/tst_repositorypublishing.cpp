#include "catalog/catalogloading.h"
#include "cli/repositorypublishing.h"
#include "support/testfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

namespace {

using PayloadFiles = QList<QPair<QString, QByteArray>>;

// Payload directories below `base`, each with a file of its own and the given vexa-package.json.
QStringList writePayloads(const QString &base, const PayloadFiles &payloads)
{
    QStringList directories;
    for (const auto &[name, packageFile] : payloads) {
        const QString directory = base + QLatin1Char('/') + name;
        writeTestFile(directory + QStringLiteral("/tool/") + name + QStringLiteral(".txt"), name.toUtf8());
        writeTestFile(directory + QStringLiteral("/vexa-package.json"), packageFile);
        directories.append(directory);
    }
    return directories;
}

QByteArray packageFile(const char *id, const char *extra = "")
{
    return QByteArray(R"({"package_id": ")") + id + R"(", "display_name": "T")" + extra + "}";
}

} // namespace

// Publishing a repository from payload directories: where the computed fields go, and the requests
// that are refused before anything is written.
class TestRepositoryPublishing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void computedFields_data();
    void computedFields();
    void refusedRequests_data();
    void refusedRequests();
};

void TestRepositoryPublishing::computedFields_data()
{
    QTest::addColumn<QByteArray>("packageFile");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("payloadPath");

    QTest::newRow("after payload_archive where the author put it")
        << QByteArray(R"({"package_id": "t", "payload_archive": "archives/t.zip", "display_name": "T"})")
        << QStringList { "package_id", "payload_archive", "sha256", "size_bytes", "display_name" }
        << "archives/t.zip";
    QTest::newRow("at the end, with the archive's default place")
        << packageFile("t")
        << QStringList { "package_id", "display_name", "payload_archive", "sha256", "size_bytes" }
        << "packages/tool-1.0-iv1.zip";
    QTest::newRow("none for a directory payload")
        << packageFile("t", R"(, "payload_source_dir": "dirs/tool")")
        << QStringList { "package_id", "display_name", "payload_source_dir" } << "dirs/tool";
}

void TestRepositoryPublishing::computedFields()
{
    QFETCH(QByteArray, packageFile);
    QFETCH(QStringList, keys);
    QFETCH(QString, payloadPath);
    QTemporaryDir work;
    PublishRequest request;
    request.payloadDirectories
        = writePayloads(work.path(), { { QStringLiteral("tool-1.0-iv1"), packageFile } });
    request.outputDirectory = work.filePath(QStringLiteral("repository"));
    PublishResult result;
    QString errorText;
    QVERIFY2(publishRepository(request, result, errorText), qPrintable(errorText));

    const QString catalog
        = QString::fromUtf8(readTestFile(request.outputDirectory + QStringLiteral("/catalog.json")));
    QStringList written;
    for (const QRegularExpressionMatch &match :
        QRegularExpression(QStringLiteral("^      \"(\\w+)\":"), QRegularExpression::MultilineOption)
            .globalMatch(catalog))
        written.append(match.captured(1));
    QCOMPARE(written, keys);

    LoadedCatalog loaded;
    QVERIFY2(loadCatalog(request.outputDirectory, loaded, errorText), qPrintable(errorText));
    const PackageDefinition &package = loaded.catalog.packages().constFirst();
    const QString payload = request.outputDirectory + QLatin1Char('/') + payloadPath;
    QCOMPARE(result.packages.constFirst().payloadPath, payloadPath);
    if (package.payload_source_dir.isEmpty()) {
        QCOMPARE(package.sha256, sha256HexOf(readTestFile(payload)));
        QCOMPARE(package.size_bytes, QFileInfo(payload).size());
    } else {
        QCOMPARE(
            readTestFile(payload + QStringLiteral("/tool/tool-1.0-iv1.txt")), QByteArray("tool-1.0-iv1"));
        QVERIFY(!QFileInfo::exists(payload + QStringLiteral("/vexa-package.json")));
    }
}

void TestRepositoryPublishing::refusedRequests_data()
{
    QTest::addColumn<PayloadFiles>("payloads");
    QTest::addColumn<bool>("packageIndex");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("signingKey");
    QTest::addColumn<QString>("shown");

    const PayloadFiles one { { QStringLiteral("a"), packageFile("a") } };
    QTest::newRow("output that holds something")
        << one << false << "out-with-file" << QByteArray() << "already holds something";
    QTest::newRow("output inside a payload") << one << false << "a/out" << QByteArray() << "must lie apart";
    QTest::newRow("two payloads, one archive, in different case")
        << PayloadFiles { { "a", packageFile("a", R"(, "payload_archive": "packages/same.zip")") },
               { "b", packageFile("b", R"(, "payload_archive": "Packages/Same.zip")") } }
        << false << "out" << QByteArray() << "would both publish packages/same.zip";
    QTest::newRow("an archive inside a directory payload")
        << PayloadFiles { { "a", packageFile("a", R"(, "payload_source_dir": "dirs/a")") },
               { "b", packageFile("b", R"(, "payload_archive": "dirs/a/b.zip")") } }
        << false << "out" << QByteArray() << "would both publish dirs/a.";
    QTest::newRow("a sidecar that would be catalog.json")
        << PayloadFiles { { "catalog", packageFile("c") } } << true << "out" << QByteArray()
        << "would both publish catalog.json";
    QTest::newRow("a signing key that is no Ed25519 key")
        << one << false << "out"
        << QByteArray("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n")
        << "is not an unencrypted Ed25519 private key";
}

void TestRepositoryPublishing::refusedRequests()
{
    QFETCH(PayloadFiles, payloads);
    QFETCH(bool, packageIndex);
    QFETCH(QString, output);
    QFETCH(QByteArray, signingKey);
    QFETCH(QString, shown);
    QTemporaryDir work;
    PublishRequest request;
    request.payloadDirectories = writePayloads(work.path(), payloads);
    request.packageIndex = packageIndex;
    request.outputDirectory = work.filePath(output);
    const QString kept = request.outputDirectory + QStringLiteral("/keep.txt");
    if (output == QLatin1String("out-with-file"))
        QVERIFY(writeTestFile(kept, "the user's"));
    if (!signingKey.isNull()) {
        request.signingKeyPath = work.filePath(QStringLiteral("key.pem"));
        QVERIFY(writeTestFile(request.signingKeyPath, signingKey));
    }
    const QMap<QString, QByteArray> before = treeSnapshot(work.path());

    PublishResult result;
    QString errorText;
    QVERIFY(!publishRepository(request, result, errorText));
    QVERIFY2(errorText.contains(shown), qPrintable(errorText));
    QCOMPARE(treeSnapshot(work.path()), before);
}

QTEST_GUILESS_MAIN(TestRepositoryPublishing)
#include "tst_repositorypublishing.moc"
