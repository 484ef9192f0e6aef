// SPDX-FileCopyrightText: 2026 команда Цифролова
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A PulseAudio server in user mode that only the test's clients reach, for
// the stream's suite and the end-to-end runs of the program. Needs the
// pulseaudio and pulseaudio-utils packages (pulseaudio, pactl, parec).

#include "ClipFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdint>
#include <vector>

// A PulseAudio server of the test's own: one null sink in the format given,
// reached through a socket in a folder of its own, no other client.
class PrivateServer
{
public:
    PrivateServer(int sinkRate, int sinkChannels)
        : rate(sinkRate)
        , channels(sinkChannels)
    {
        socket = dir.filePath(QStringLiteral("native"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(dir.filePath(QStringLiteral("server.pa")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            QStringLiteral("load-module module-null-sink sink_name=test rate=%1 channels=%2 format=s16le\n"
                           "load-module module-native-protocol-unix socket=%3 auth-anonymous=1\n"
                           "set-default-sink test\n")
                .arg(rate)
                .arg(channels)
                .arg(socket)
                .toUtf8());
        config.close();
        QFile client(dir.filePath(QStringLiteral("client.conf")));
        if (!client.open(QIODevice::WriteOnly) || client.write("autospawn = no\n") < 0)
            return;

        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
        server.setProcessEnvironment(env);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("-F"), config.fileName(),
                      QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no")});
    }

    ~PrivateServer()
    {
        for (QProcess *p : {&recorder, &server}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }

    // What a client needs to reach this server and no other.
    void enter() const
    {
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
        qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig()));
    }
    void enter(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConfig());
    }

    qint64 processId() const { return server.processId(); }

    // Whether the server takes clients, after at most ten seconds.
    bool waitUntilUp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        for (int i = 0; i < 100 && server.state() != QProcess::NotRunning; ++i) {
            QProcess info;
            info.setProcessEnvironment(env);
            info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit
                && info.exitCode() == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    QByteArray output() { return server.readAll(); }

    // Records what the sink plays, in its own format, into a file.
    bool record()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        recorder.setProcessEnvironment(env);
        recorder.setStandardOutputFile(recording());
        recorder.start(QStringLiteral("parec"),
                       {QStringLiteral("--device=test.monitor"), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(rate),
                        QStringLiteral("--channels=%1").arg(channels), QStringLiteral("--latency-msec=10")});
        return recorder.waitForStarted(10000);
    }

    std::vector<std::int16_t> recorded() const { return readSamples(recording()); }

    // The sink's playing streams, one line each.
    QByteArray streams() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        QProcess list;
        list.setProcessEnvironment(env);
        list.start(QStringLiteral("pactl"),
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        list.waitForFinished(10000);
        return list.readAllStandardOutput();
    }

private:
    QString clientConfig() const { return dir.filePath(QStringLiteral("client.conf")); }
    QString recording() const { return dir.filePath(QStringLiteral("monitor.raw")); }

    const int rate;
    const int channels;
    QTemporaryDir dir;
    QString socket;
    QProcess server;
    QProcess recorder;
};
