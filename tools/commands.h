// The harness's commands. Each returns the process's exit status: 0, 1 for a
// failure (said in one line on stderr), 2 for a bad command line.
#pragma once

namespace harness {

int play_command(int argc, char** argv);
int record_command(int argc, char** argv);
int probe_command(int argc, char** argv);
int demo_command(int argc, char** argv);

// Set by SIGINT or SIGTERM: loops stop, outputs are cleaned up, the tool exits.
bool stop_asked();

}  // namespace harness
