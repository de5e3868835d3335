// The command line's jobs and the instance message that carries them.
#include "app/HandedJobs.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

void PrintTo(const HandedJob& job, std::ostream* os)
{
    *os << '{' << job.url.toStdString() << " referer=" << job.referer.toStdString()
        << " cookie=" << job.cookie.toStdString() << '}';
}

namespace {

QStringList command(std::initializer_list<const char*> words)
{
    QStringList arguments{QStringLiteral("tidewatch")};
    for (const char* word : words)
        arguments.append(QString::fromUtf8(word));
    return arguments;
}

TEST(HandedJobsCommand, TakesHttpAddressesWithTheirReferrer)
{
    struct Case {
        QStringList arguments;
        QList<HandedJob> jobs;
    };
    const Case cases[] = {
        {command({}), {}},
        {command({"http://a.example/x.mp4"}), {{QStringLiteral("http://a.example/x.mp4"), {}, {}}}},
        {command({"HTTPS://a.example/x", "--referer", "https://page.example/watch?v=1", "http://b.example/y"}),
         {{QStringLiteral("https://a.example/x"), "https://page.example/watch?v=1", {}},
          {QStringLiteral("http://b.example/y"), "https://page.example/watch?v=1", {}}}},
        {command({"--referer=http://p.example/", "http://a.example/a b"}),
         {{QStringLiteral("http://a.example/a%20b"), "http://p.example/", {}}}},
    };
    for (const Case& c : cases) {
        const HandedJobs::Reading reading = HandedJobs::fromArguments(c.arguments, 0);
        EXPECT_EQ(reading.problem, QString()) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(reading.jobs, c.jobs) << c.arguments.join(u' ').toStdString();
    }
}

TEST(HandedJobsCommand, RefusesWhatIsNotAnHttpJobAndSaysWhy)
{
    struct Case {
        QStringList arguments;
        const char* said;
    };
    const Case cases[] = {
        {command({"ftp://a.example/x"}), "unsupported scheme \"ftp\""},
        {command({"http://a.example/x", "file:///etc/passwd"}), "unsupported scheme \"file\""},
        {command({"/etc/passwd"}), "is not a valid address"},
        {command({"http://"}), "is not a valid address"},
        {command({"--referer", "http://p.example/"}), "go with an address"},
        {command({"--bogus", "http://a.example/"}), "Unknown option"},
        {command({"http://a.example/", "--cookie-file"}), "Missing value"},
        {command({"http://a.example/", "--cookie-file", "/nonexistent/cookies.txt"}), "cannot be read"},
        {command({"http://a.example/", "--referer", "http://p.example/\r\nX-Evil: 1"}), "line break"},
    };
    for (const Case& c : cases) {
        const HandedJobs::Reading reading = HandedJobs::fromArguments(c.arguments, 0);
        EXPECT_TRUE(reading.jobs.isEmpty()) << c.said;
        EXPECT_TRUE(reading.problem.contains(QString::fromUtf8(c.said))) << reading.problem.toStdString();
        EXPECT_TRUE(reading.problem.contains(QStringLiteral("usage: tidewatch"))) << c.said;
    }
}

TEST(HandedJobsCommand, GivesEachAddressOnlyItsOwnCookies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cookies.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Netscape HTTP Cookie File\n"
               "#HttpOnly_.a.example\tTRUE\t/\tFALSE\t0\tsid\tA1\n"
               "a.example\tFALSE\t/\tFALSE\t100\tgone\tx\n"
               "b.example\tFALSE\t/\tTRUE\t0\tsafe\tB1\n");
    file.close();
    const HandedJobs::Reading reading = HandedJobs::fromArguments(
        {QStringLiteral("tidewatch"), QStringLiteral("--cookie-file"), path, QStringLiteral("http://cdn.a.example/v.mp4"),
         QStringLiteral("http://b.example/v.mp4"), QStringLiteral("https://b.example/v.mp4")},
        200);
    EXPECT_EQ(reading.problem, QString());
    ASSERT_EQ(reading.jobs.size(), 3);
    EXPECT_EQ(reading.jobs[0].cookie, "sid=A1");
    EXPECT_EQ(reading.jobs[1].cookie, QByteArray());
    EXPECT_EQ(reading.jobs[2].cookie, "safe=B1");

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1024 * 1024 + 1, '#'));
    file.close();
    EXPECT_TRUE(HandedJobs::fromArguments(
                    {QStringLiteral("tidewatch"), QStringLiteral("http://a.example/"), QStringLiteral("--cookie-file"), path}, 0)
                    .problem.contains(QStringLiteral("too large")));
}

TEST(HandedJobsMessage, CarriesTheJobsByteForByte)
{
    const QList<HandedJob> jobs{
        {QStringLiteral("http://a.example/x%C3%A9.mp4"), "https://p.example/\xC3\xA9", "sid=\xE9\x01\x7F"},
        {QStringLiteral("https://b.example/"), {}, {}},
    };
    const QByteArray message = HandedJobs::encode(jobs);
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(HandedJobs::decode(message), jobs);
    // Too much for one message is not sent at all.
    EXPECT_TRUE(HandedJobs::encode({{QStringLiteral("http://a.example/"), {}, QByteArray(HandedJobs::MaxMessageBytes, 'c')}})
                    .isEmpty());
}

TEST(HandedJobsMessage, RefusesAMessageWithAnyJobNotWhole)
{
    const char* messages[] = {
        "",
        "[]",
        "{\"v\":1}",
        "{\"v\":1,\"jobs\":[]}",
        "{\"v\":2,\"jobs\":[{\"url\":\"http://a.example/\"}]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\"},{\"url\":\"file:///etc/passwd\"}]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"javascript:alert(1)\"}]}",
        "{\"v\":1,\"jobs\":[{\"url\":7}]}",
        "{\"v\":1,\"jobs\":[\"http://a.example/\"]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\",\"referer\":[]}]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\",\"cookie\":\"a=b\\r\\nX-Evil: 1\"}]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\",\"cookie\":\"a=\\u20ac\"}]}",
        "{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\"}]",
    };
    for (const char* message : messages)
        EXPECT_EQ(HandedJobs::decode(QByteArray(message)), std::nullopt) << message;
    EXPECT_NE(HandedJobs::decode("{\"v\":1,\"jobs\":[{\"url\":\"http://a.example/\",\"cookie\":\"a=b\"}]}"), std::nullopt);
}

} // namespace
