#pragma once

class CommandLine;
class KeyStore;

// The commands that read encrypted media: "inspect" and "decrypt". Both take files and folders
// alike and report the operands that give nothing before they do anything else. Return the
// exit status.
namespace MediaCommands {

int inspect(const CommandLine& line, const KeyStore& keys);
int decrypt(const CommandLine& line, const KeyStore& keys);

} // namespace MediaCommands
