"""cabinet-pack: turns a game folder and its cabinet.json into what players
install (a Debian package, an archive that runs from anywhere, a Flatpak
manifest). `cabinet-pack` the command is cli.main."""
