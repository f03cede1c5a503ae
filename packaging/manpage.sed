# help2man makes a heading of --help ("Controls:", "Exit status:") a
# subsection of the one before it; in a manual each is a section of its own.
s/^\.SS "\(.*\):"$/.SH "\U\1"/
