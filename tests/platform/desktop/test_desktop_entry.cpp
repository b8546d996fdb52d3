// The desktop entry and icon the repository keeps, and their installation
// for the user: a valid entry whose Exec names the built program (quoted
// as the entry format wants), the icon in every hicolor size, and nothing
// rewritten while the installed files are unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

const QString kSource = QStringLiteral(QUORVEL_SOURCE_DIR);
const int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString Validate(const QString& entry) {
  QProcess p;
  p.start("desktop-file-validate", {entry});
  if (!p.waitForFinished(30000)) return "desktop-file-validate did not finish";
  const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return p.exitCode() == 0 && !out.contains("error:") ? QString() : out;
}

class DesktopEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        << "desktop-file-validate is missing (package desktop-file-utils)";
    ASSERT_TRUE(dir_.isValid());
  }
  // Runs the install script for `program` into the temporary data home.
  void Install(const QString& program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", Data());
    p.setProcessEnvironment(env);
    p.start(kSource + "/scripts/install-desktop-entry.sh", {program});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  QString Data() const { return dir_.filePath("data"); }
  QString Entry() const { return Data() + "/applications/quorvel.desktop"; }
  QString Icon(int size) const {
    return Data() + QString("/icons/hicolor/%1x%1/apps/quorvel.png").arg(size);
  }
  static ino_t Inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
};

TEST_F(DesktopEntry, TheRepositorysEntryIsValidAndClaimsNoFileTypes) {
  const QString entry = kSource + "/resources/desktop/quorvel.desktop";
  EXPECT_EQ(Validate(entry), QString());
  const QByteArray text = Read(entry);
  EXPECT_TRUE(text.contains("\nName=Quorvel\n"));
  EXPECT_TRUE(text.contains("\nIcon=quorvel\n"));
  EXPECT_TRUE(text.contains("\nCategories=AudioVideo;Audio;Player;\n"));
  EXPECT_FALSE(text.contains("MimeType"));
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    const QImage icon(kSource + QString("/resources/desktop/hicolor/%1x%1/apps/quorvel.png").arg(size));
    EXPECT_EQ(icon.size(), QSize(size, size));
  }
}

TEST_F(DesktopEntry, InstallsOnceWithExecNamingTheProgramAndAgainOnlyWhenChanged) {
  // A path with the characters the entry format quotes.
  const QString folder = dir_.filePath("my build/a\"b$c`d\\e");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString program = folder + "/quorvel";
  Install(program);
  EXPECT_EQ(Validate(Entry()), QString());
  const QByteArray text = Read(Entry());
  const QString exec = QString("Exec=\"%1/my build/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/quorvel\" %F")
                           .arg(QFileInfo(dir_.path()).canonicalFilePath());
  EXPECT_TRUE(text.contains(exec.toUtf8())) << text.toStdString() << "\nwanted " << exec.toStdString();
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Read(Icon(size)),
              Read(kSource + QString("/resources/desktop/hicolor/%1x%1/apps/quorvel.png").arg(size)));
  }

  // Unchanged: left alone (a rewrite replaces the file, a new inode).
  const ino_t entryInode = Inode(Entry());
  const ino_t iconInode = Inode(Icon(256));
  Install(program);
  EXPECT_EQ(Inode(Entry()), entryInode);
  EXPECT_EQ(Inode(Icon(256)), iconInode);

  // Changed or missing: installed again.
  QFile::remove(Icon(48));
  {
    QFile f(Entry());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\n");
  }
  Install(program);
  EXPECT_EQ(Read(Entry()), text);
  EXPECT_FALSE(Read(Icon(48)).isEmpty());
}

}  // namespace
