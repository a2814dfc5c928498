// The harness's commands. Each returns the process's exit status: 0, 1 for a
// failure (said in one line on stderr), 2 for a bad command line, 128 + the
// signal's number when SIGINT or SIGTERM stopped it.
#pragma once

#include "tools/cli.h"

namespace harness {

// Each command's command line and its run; main.cpp lists them.
extern const command_entry play_entry, record_entry, probe_entry, list_entry, demo_entry, latency_entry;
int play_command(int argc, char** argv);
int record_command(int argc, char** argv);
int probe_command(int argc, char** argv);
int list_command(int argc, char** argv);
// list's lines, which probe --list prints too; the exit status.
int print_profiles();
int demo_command(int argc, char** argv);
int latency_command(int argc, char** argv);

// Set by SIGINT or SIGTERM: loops stop and keep what they have, the tool exits.
bool stop_asked();
// The signal that asked, or 0.
int stop_signal();
// status, or 128 + the signal's number once one asked the tool to stop.
int stopped_status(int status);

}  // namespace harness
