#!/bin/sh
# The shell prints the player's --help, naming this command and the game.
exec {{SHELL}} --launcher "${0##*/}" {{GAME}} "$@"
