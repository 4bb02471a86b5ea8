#!/usr/bin/perl
# Perl peer: perl peer.pl INPUT OUTPUT PLAN
#
# PLAN holds pattern and replacement lines in turn (translate.py): the pattern
# for qr//a (ASCII \d \s \w), the replacement as the inside of a double-quoted
# string. Everything is bytes: no I/O layers, no utf8 flag. Each rule is one
# s///gp over the whole text.
use strict;
no warnings;

my ($input, $output, $plan) = @ARGV;
die "usage: perl peer.pl INPUT OUTPUT PLAN\n" unless defined $plan;

sub slurp {
    my ($path) = @_;
    open(my $fh, '<:raw', $path) or die "cannot open $path: $!\n";
    local $/;
    my $data = <$fh>;
    close $fh;
    return defined $data ? $data : '';
}

my $text = slurp($input);
my @lines = split /\n/, slurp($plan), -1;
for (my $i = 0; $i + 1 < @lines; $i += 2) {
    my ($pattern, $replacement) = @lines[$i, $i + 1];
    my $re = eval { qr/$pattern/a };
    if (!defined $re) {
        print STDERR "unsupported: $@";
        exit 3;
    }
    # The replacement was written by translate.py: only \x{..} escapes,
    # letters, digits, spaces and ${n} / ${^MATCH} / ${^POSTMATCH}.
    my $apply = eval "sub { \$_[0] =~ s/\$re/$replacement/gp; }";
    if (!defined $apply) {
        print STDERR "unsupported: $@";
        exit 3;
    }
    $apply->($text);
}
open(my $out, '>:raw', $output) or die "cannot create $output: $!\n";
print $out $text;
close $out or die "cannot write $output: $!\n";
