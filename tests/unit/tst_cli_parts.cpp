// Parts of velkor-cli without a process: the id lists of fleets, the flags the dispatcher takes,
// the stages of a rollout, and the counts the progress display reads from the model.
#include "TestLoader.h"
#include "cli/CampaignUrl.h"
#include "cli/CliResult.h"
#include "cli/ExitCodes.h"
#include "cli/FleetRollout.h"
#include "cli/GlobalFlags.h"
#include "cli/HostPort.h"
#include "cli/IdList.h"
#include "cli/ProgressDisplay.h"
#include "cli/UsageError.h"

#include <QTest>

Q_DECLARE_METATYPE(Outcome)

using Ids = QList<std::uint32_t>;

class CliPartsTest : public QObject {
    Q_OBJECT
private slots:
    void idLists_data();
    void idLists();
    void hostsAndPorts_data();
    void hostsAndPorts();
    void globalFlags();
    void fleetFlags_data();
    void fleetFlags();
    void rolloutStages_data();
    void rolloutStages();
    void countsComeFromProgressEvents();
    void durations();
    void outcomesGiveExitCodesAndWords_data();
    void outcomesGiveExitCodesAndWords();
};

void CliPartsTest::idLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ids>("ids"); // empty: a usage error
    QTest::newRow("one") << "7" << Ids{7};
    QTest::newRow("list and range in the order given") << "3,7,10-12" << Ids{3, 7, 10, 11, 12};
    QTest::newRow("named twice taken once") << "5,1-3,2" << Ids{5, 1, 2, 3};
    QTest::newRow("range of one") << "4-4" << Ids{4};
    QTest::newRow("blanks around") << " 1 , 2 " << Ids{1, 2};
    QTest::newRow("largest id") << "4294967295" << Ids{4294967295U};
    QTest::newRow("range ending at the largest id")
        << "4294967294-4294967295" << Ids{4294967294U, 4294967295U};
    QTest::newRow("beyond 32 bits") << "4294967296" << Ids{};
    QTest::newRow("backwards") << "9-3" << Ids{};
    QTest::newRow("empty") << "" << Ids{};
    QTest::newRow("empty item") << "1,,2" << Ids{};
    QTest::newRow("negative") << "-3" << Ids{};
    QTest::newRow("plus sign") << "+3" << Ids{};
    QTest::newRow("hex") << "0x10" << Ids{};
    QTest::newRow("too many") << "1-1001" << Ids{};
    Ids thousand;
    for (std::uint32_t id = 1; id <= 1000; ++id) {
        thousand.append(id);
    }
    QTest::newRow("exactly the limit") << "1-1000" << thousand;
}

void CliPartsTest::idLists() {
    QFETCH(QString, text);
    QFETCH(Ids, ids);
    if (ids.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UsageError, IdList::parse(text));
    } else {
        QCOMPARE(IdList::parse(text), ids);
    }
}

void CliPartsTest::hostsAndPorts_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("host"); // empty: a usage error
    QTest::addColumn<int>("port");
    QTest::newRow("name alone") << "broker.example"
                                << "broker.example" << 10001;
    QTest::newRow("IPv4 and port") << "127.0.0.1:5"
                                   << "127.0.0.1" << 5;
    QTest::newRow("IPv6 in brackets with a port") << "[::1]:5"
                                                  << "::1" << 5;
    QTest::newRow("IPv6 in brackets alone") << "[fe80::1%eth0]"
                                            << "fe80::1%eth0" << 10001;
    QTest::newRow("IPv6 alone: ::1 is no port 1") << "::1"
                                                  << "::1" << 10001;
    QTest::newRow("IPv6 alone, last group a number") << "fd00::2:10002"
                                                     << "fd00::2:10002" << 10001;
    QTest::newRow("bracket not closed") << "[::1:5"
                                        << "" << 0;
    QTest::newRow("text after the bracket") << "[::1]5"
                                            << "" << 0;
    QTest::newRow("empty brackets") << "[]:5"
                                    << "" << 0;
    QTest::newRow("port 0 in brackets") << "[::1]:0"
                                        << "" << 0;
    QTest::newRow("no port after the colon") << "[::1]:"
                                             << "" << 0;
    QTest::newRow("no host") << ":5"
                             << "" << 0;
    QTest::newRow("port too large") << "host:65536"
                                    << "" << 0;
}

void CliPartsTest::hostsAndPorts() {
    QFETCH(QString, value);
    QFETCH(QString, host);
    QFETCH(int, port);
    if (host.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UsageError, HostPort::parse(value, QStringLiteral("tcp"), 10001));
        return;
    }
    const HostPort parsed = HostPort::parse(value, QStringLiteral("tcp"), 10001);
    QCOMPARE(parsed.host, host);
    QCOMPARE(int(parsed.port), port);
}

void CliPartsTest::globalFlags() {
    QStringList args{"store", "f.s37", "--json", "--jobs",      "3",
                     "-q",    "--id",  "4-6",    "--from-start"};
    GlobalFlags flags = GlobalFlags::take(args);
    QVERIFY(flags.json && flags.quiet);
    QCOMPARE(flags.fleetOptions.jobs, 3);
    QCOMPARE(flags.fleet, (Ids{4, 5, 6}));
    QCOMPARE(args, (QStringList{"store", "f.s37", "-q", "--from-start"}));

    QStringList one{"send", "--id=07", "--jobs=2", "V"};
    flags = GlobalFlags::take(one);
    QVERIFY(flags.fleet.isEmpty());
    QCOMPARE(one, (QStringList{"send", "--id", "7", "V"}));

    // After "--" everything is the subcommand's.
    QStringList after{"send", "--", "--json"};
    QVERIFY(!GlobalFlags::take(after).json);
    QCOMPARE(after.size(), 3);

    for (const char* bad : {"0", "1025", "x"}) {
        QStringList jobs{"send", "--jobs", bad};
        QVERIFY_THROWS_EXCEPTION(UsageError, GlobalFlags::take(jobs));
    }
    QStringList missing{"send", "--jobs"};
    QVERIFY_THROWS_EXCEPTION(UsageError, GlobalFlags::take(missing));
}

void CliPartsTest::fleetFlags_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QString>("taken"); // what the options hold; empty: a usage error
    QTest::newRow("stages of counts and shares")
        << QStringList{"--wave", "1,10,25%,100%"} << "stages 1,10,25%,100%";
    QTest::newRow("a rate") << QStringList{"--rate=120/min"} << "rate 120";
    QTest::newRow("a deadline in hours and minutes")
        << QStringList{"--deadline", "1h30m"} << "deadline 5400000";
    QTest::newRow("a bare deadline is seconds")
        << QStringList{"--deadline", "90"} << "deadline 90000";
    QTest::newRow("a deadline in milliseconds")
        << QStringList{"--deadline", "1500ms"} << "deadline 1500";
    QTest::newRow("stages that shrink") << QStringList{"--wave", "10,5"} << "";
    QTest::newRow("shares that shrink") << QStringList{"--wave", "50%,10%"} << "";
    QTest::newRow("a stage of no ids") << QStringList{"--wave", "0"} << "";
    QTest::newRow("an empty stage") << QStringList{"--wave", "2,,5"} << "";
    QTest::newRow("a share above all") << QStringList{"--wave", "150%"} << "";
    QTest::newRow("a rate without its unit") << QStringList{"--rate", "10"} << "";
    QTest::newRow("a rate of none") << QStringList{"--rate", "0/min"} << "";
    QTest::newRow("a deadline under a second") << QStringList{"--deadline", "999ms"} << "";
    QTest::newRow("a number after a unit") << QStringList{"--deadline", "1h30"} << "";
    QTest::newRow("an unknown unit") << QStringList{"--deadline", "5d"} << "";
    QTest::newRow("no events file") << QStringList{"--events="} << "";
    QTest::newRow("a campaign URL with every part")
        << QStringList{"--campaign", "postgresql://op:s%40cret@db.example:5433/"
                                     "velkor?name=fw%202.1&sslmode=require"}
        << "campaign op s@cret db.example 5433 velkor [fw 2.1] sslmode=require";
    QTest::newRow("a campaign URL of its name alone: the rest from the environment")
        << QStringList{"--campaign=postgres:///?name=fw"} << "campaign    -1  [fw] ";
    QTest::newRow("a campaign URL without its name")
        << QStringList{"--campaign", "postgresql://db/velkor"} << "";
    QTest::newRow("a campaign URL of another database")
        << QStringList{"--campaign", "mysql://db/velkor?name=fw"} << "";
    QTest::newRow("a lease") << QStringList{"--campaign", "postgresql:///?name=a", "--lease", "5s"}
                             << "lease 5000";
    QTest::newRow("a lease under a second")
        << QStringList{"--campaign", "postgresql:///?name=a", "--lease", "500ms"} << "";
    QTest::newRow("a lease without a campaign") << QStringList{"--lease", "5s"} << "";
    QTest::newRow("a campaign file and a database campaign")
        << QStringList{"--state", "c.jsonl", "--campaign", "postgresql:///?name=a"} << "";
}

// The rollout's options are read once, before any id starts: a bad one is a usage error.
void CliPartsTest::fleetFlags() {
    QFETCH(QStringList, flags);
    QFETCH(QString, taken);
    QStringList args = QStringList{"send", "--id", "1-3"} + flags + QStringList{"VER"};
    if (taken.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(UsageError, GlobalFlags::take(args));
        return;
    }
    const FleetOptions o = GlobalFlags::take(args).fleetOptions;
    QStringList stages;
    for (const FleetOptions::StageBound& b : o.stages) {
        stages << (b.percent > 0 ? QString::number(b.percent) + "%" : QString::number(b.count));
    }
    QString error;
    const CampaignUrl url = CampaignUrl::parse(o.campaignUrl, error).value_or(CampaignUrl{});
    const QString campaign =
        QStringList{url.user,     url.password,         url.host,   QString::number(url.port),
                    url.database, "[" + url.name + "]", url.options}
            .join(' ');
    const QString holds = taken.startsWith("stages") ? "stages " + stages.join(',')
                          : taken.startsWith("rate") ? "rate " + QString::number(o.ratePerMinute)
                          : taken.startsWith("campaign") ? "campaign " + campaign
                          : taken.startsWith("lease")    ? "lease " + QString::number(o.leaseMs)
                                                      : "deadline " + QString::number(o.deadlineMs);
    QCOMPARE(holds, taken);
    QCOMPARE(args, (QStringList{"send", "VER"}));
}

void CliPartsTest::rolloutStages_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("ids");
    QTest::addColumn<QList<int>>("failing"); // positions in the run order
    // Per id, the round it started in (every id allowed starts, then every running one ends),
    // "-" for one left not started.
    QTest::addColumn<QString>("rounds");
    QTest::addColumn<QString>("reason");
    const QStringList jobs{"--jobs", "100"};
    const QStringList stages = jobs + QStringList{"--wave", "1,3,50%,100%"};
    QTest::newRow("no stages: every id at once") << jobs << 4 << QList<int>{2} << "1111"
                                                 << "";
    QTest::newRow("a wave, then the rest")
        << jobs + QStringList{"--wave", "2"} << 5 << QList<int>{} << "11222"
        << "";
    QTest::newRow("a failure in the wave holds the rest")
        << jobs + QStringList{"--wave", "2"} << 5 << QList<int>{1} << "11---"
        << "wave failed";
    QTest::newRow("without --max-failures the last stage has no limit")
        << jobs + QStringList{"--wave", "2"} << 5 << QList<int>{3, 4} << "11222"
        << "";
    QTest::newRow("stages of counts and shares") << stages << 10 << QList<int>{} << "1223344444"
                                                 << "";
    QTest::newRow("a failure in each stage stays under --max-failures 2")
        << stages + QStringList{"--max-failures", "2"} << 10 << QList<int>{0, 2, 4, 9}
        << "1223344444"
        << "";
    QTest::newRow("two failures in stage 2 hold stages 3 and 4")
        << stages + QStringList{"--max-failures", "2"} << 10 << QList<int>{1, 2} << "122-------"
        << "too many failures";
    QTest::newRow("a share of each stage: 50% of a 2-id stage is one")
        << jobs + QStringList{"--wave", "2", "--max-failures", "50%"} << 6 << QList<int>{0}
        << "11----"
        << "too many failures";
    QTest::newRow("a share of each stage: 50% of a 4-id stage is two")
        << jobs + QStringList{"--wave", "2", "--max-failures", "50%"} << 6 << QList<int>{3}
        << "112222"
        << "";
    QTest::newRow("one at a time: the stage stops at its second failure")
        << QStringList{"--max-failures", "2"} << 5 << QList<int>{0, 2} << "123--"
        << "too many failures";
    QTest::newRow("shares rounded to the same id make no empty stage")
        << jobs + QStringList{"--wave", "10%,20%,3"} << 5 << QList<int>{} << "12233"
        << "";
    QTest::newRow("bounds beyond the ids end at the last")
        << jobs + QStringList{"--wave", "2,50"} << 4 << QList<int>{} << "1122"
        << "";
}

// A rollout as the fleet drives it: start what the gate lets start (up to --jobs), and when it
// says wait, let every running id end.
void CliPartsTest::rolloutStages() {
    QFETCH(QStringList, flags);
    QFETCH(int, ids);
    QFETCH(QList<int>, failing);
    QFETCH(QString, rounds);
    QFETCH(QString, reason);
    QStringList args = QStringList{"send", "--id", "1-2"} + flags;
    const FleetOptions options = GlobalFlags::take(args).fleetOptions;
    FleetRollout rollout(options, ids);
    QString started(ids, QLatin1Char('-'));
    QList<int> running;
    int next = 0;
    for (int round = 1; next < ids && round <= ids; ++round) {
        while (next < ids && running.size() < options.jobs &&
               rollout.gate(next) == FleetRollout::Gate::Start) {
            started[next] = QChar('0' + round);
            running.append(next++);
        }
        for (const int position : running) {
            rollout.ended(position, !failing.contains(position));
        }
        running.clear();
    }
    QCOMPARE(started, rounds);
    QCOMPARE(rollout.stopReason(), reason);
}

void CliPartsTest::countsComeFromProgressEvents() {
    TestLoader t;
    Loader& loader = t.loader;
    ProgressDisplay display(loader, ProgressDisplay::Mode::Lines);
    qint64 done = 0;
    qint64 total = 0;
    QVERIFY(!display.counts(done, total)); // nothing counted yet
    // The status texts are not read: a counter-like message counts nothing.
    loader.setStatus(3, QStringLiteral("1234:5678"));
    loader.output.startProgressBar(40);
    loader.output.moveProgressBar(10);
    QVERIFY(!display.counts(done, total));
    loader.showProgress(ProgressEvent{1234, 5678, std::nullopt, std::nullopt});
    QVERIFY(display.counts(done, total));
    QCOMPARE(done, 1234);
    QCOMPARE(total, 5678);
    QCOMPARE(loader.output.status(0), QStringLiteral("1234:5678")); // the window's counter
}

void CliPartsTest::durations() {
    QCOMPARE(ProgressDisplay::duration(0), QString("0:00"));
    QCOMPARE(ProgressDisplay::duration(1), QString("0:01")); // rounded up: never "0:00 left"
    QCOMPARE(ProgressDisplay::duration(61000), QString("1:01"));
    QCOMPARE(ProgressDisplay::duration(3600000 + 62000), QString("1:01:02"));
}

void CliPartsTest::outcomesGiveExitCodesAndWords_data() {
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("word");
    QTest::newRow("success") << Outcome::Success << 0 << "success";
    QTest::newRow("cancelled") << Outcome::Cancelled << 130 << "cancelled";
    QTest::newRow("link lost") << Outcome::LinkLost << 75 << "link-lost";
    QTest::newRow("no answer") << Outcome::NoAnswer << 75 << "no-answer";
    QTest::newRow("refused") << Outcome::Refused << 76 << "refused";
    QTest::newRow("file refused") << Outcome::FileRefused << 65 << "file-refused";
    QTest::newRow("checksum mismatch") << Outcome::ChecksumMismatch << 65 << "checksum-mismatch";
    QTest::newRow("nothing stored") << Outcome::NothingStored << 65 << "nothing-stored";
    QTest::newRow("not found") << Outcome::NotFound << 69 << "not-found";
    QTest::newRow("file error") << Outcome::FileError << 74 << "file-error";
    QTest::newRow("connection failed") << Outcome::ConnectionFailed << 69 << "connection-failed";
}

// The shell's exit code and outcome word come from the typed outcome alone: a result whose
// status text says anything at all exits by its outcome.
void CliPartsTest::outcomesGiveExitCodesAndWords() {
    QFETCH(Outcome, outcome);
    QFETCH(int, exitCode);
    QFETCH(QString, word);
    TestLoader t;
    OperationResult operation;
    operation.outcome = outcome;
    operation.text = QStringLiteral("Операция выполнена за 00:00:01"); // a misleading caption
    const CliResult result = CliResult::ofOperation(operation, t.loader);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.outcome, word);
    QCOMPARE(result.toJson(QStringLiteral("flash"), 0).value("outcome").toString(), word);
}

QTEST_GUILESS_MAIN(CliPartsTest)
#include "tst_cli_parts.moc"
