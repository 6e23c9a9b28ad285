#!/bin/sh
exec {{SHELL}} {{GAME}} "$@"
