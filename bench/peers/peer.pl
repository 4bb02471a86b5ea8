#!/usr/bin/perl
# Perl peer: perl peer.pl INPUT OUTPUT PLAN [utf8]
#
# PLAN holds pattern and replacement lines in turn (translate.py): the pattern
# for qr//a (ASCII \d \s \w), the replacement as the inside of a double-quoted
# string. Everything is bytes: no I/O layers, no utf8 flag. Each rule is one
# s///gp over the whole text. With `utf8` as the fourth argument, the text
# and the patterns are decoded from UTF-8 and the patterns compiled for
# qr//u (Unicode \w and \b): the peer of the companions' Unicode mode.
use strict;
no warnings;

my ($input, $output, $plan, $mode) = @ARGV;
die "usage: perl peer.pl INPUT OUTPUT PLAN [utf8]\n" unless defined $plan;
my $unicode = defined $mode && $mode eq 'utf8';

sub slurp {
    my ($path) = @_;
    open(my $fh, '<:raw', $path) or die "cannot open $path: $!\n";
    local $/;
    my $data = <$fh>;
    close $fh;
    return defined $data ? $data : '';
}

my $text = slurp($input);
utf8::decode($text) or die "$input: not UTF-8\n" if $unicode;
my @lines = split /\n/, slurp($plan), -1;
for (my $i = 0; $i + 1 < @lines; $i += 2) {
    my ($pattern, $replacement) = @lines[$i, $i + 1];
    utf8::decode($pattern) if $unicode;
    my $re = $unicode ? eval { qr/$pattern/u } : eval { qr/$pattern/a };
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
utf8::encode($text) if $unicode;
open(my $out, '>:raw', $output) or die "cannot create $output: $!\n";
print $out $text;
close $out or die "cannot write $output: $!\n";
