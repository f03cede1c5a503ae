# help2man makes a heading of --help a subsection of the section before it;
# the controls and the exit status are sections of their own in a manual.
s/^\.SS "\(Controls\|Exit status\):"$/.SH "\U\1"/
