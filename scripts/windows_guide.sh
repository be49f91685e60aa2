#!/usr/bin/env bash
# Makes README-Windows.txt, the guide in the Windows package, from docs/windows.md: plain text for
# Notepad, ASCII only (an older Notepad takes a file without a byte-order mark for the ANSI code
# page), wrapped at 78 columns, CR LF line ends, the same bytes on every machine.
#   scripts/windows_guide.sh docs/windows.md OUT
# It takes the Markdown that the guide is written in and refuses the rest with the line it is on:
#   #, ## and ### headings (underlined with =, - and ~); paragraphs; - and 1. list items, nested
#   by their indent, whose further lines are indented or not; code blocks, indented by four
#   spaces after a blank line or fenced by ```; `code`, *emphasis*, **strong**, [text](address)
#   and <address> inside them; HTML comments, which are left out.
# Emphasis (the names of buttons and sections) goes in double quotes, and so does a code span
# with a space in it (unless it holds a double quote), so that it stands out of the sentence; a
# code span is never broken over two lines; **strong** is left plain. A link shows its address in
# brackets after its text: a guide beside this one as docs/NAME.md, a place on the same page not
# at all.
set -euo pipefail
if (($# != 2)); then
  echo "usage: scripts/windows_guide.sh GUIDE.md OUT.txt" >&2
  exit 2
fi
export LC_ALL=C
perl - "$1" "$2" <<'PERL'
use strict;
use warnings;

my ($source, $out) = @ARGV;
my $width = 78;
open(my $in, "<:raw", $source) or die "windows_guide: cannot read $source: $!\n";
my @lines = <$in>;
close($in);

sub fail { my ($n, $what) = @_; die "windows_guide: $source:$n: $what\n"; }

# Typography that Markdown keeps and an ANSI code page would garble, as ASCII.
my %ascii = ("\xe2\x86\x92" => ">", "\xe2\x80\x93" => "-", "\xe2\x80\x94" => "--", "\xe2\x80\xa6" => "...",
             "\xe2\x80\x98" => "'", "\xe2\x80\x99" => "'", "\xe2\x80\x9c" => "\"", "\xe2\x80\x9d" => "\"",
             "\xc2\xa0" => " ", "\xc3\x97" => "x");

# The lines without comments, each with its number; a line that held only a comment is dropped,
# so that a comment inside a paragraph does not split it.
my @text;
my $in_comment = 0;
for my $i (0 .. $#lines) {
  my $n = $i + 1;
  my $line = $lines[$i];
  $line =~ s/\r?\n\z//;
  my $had_comment = $in_comment;
  my $kept = "";
  while (length $line) {
    if ($in_comment) {
      if ($line =~ s/\A.*?-->//) { $in_comment = 0; } else { $line = ""; }
    } elsif ($line =~ s/\A(.*?)<!--//) {
      $kept .= $1;
      $in_comment = 1;
      $had_comment = 1;
    } else {
      $kept .= $line;
      $line = "";
    }
  }
  next if $had_comment && $kept =~ /\A\s*\z/;
  for my $from (sort keys %ascii) { my $to = $ascii{$from}; $kept =~ s/\Q$from\E/$to/g; }
  fail($n, "a character that is not ASCII (byte " . sprintf("0x%02x", ord($1)) . "): write it in ASCII or add it to the list of this script") if $kept =~ /([\x80-\xff])/;
  fail($n, "a tab: indent with spaces") if $kept =~ /\t/;
  $kept =~ s/ +\z//;
  push @text, [$n, $kept];
}
fail(scalar @lines, "an HTML comment that is not closed") if $in_comment;

# Inline Markdown as plain text. Spaces that must not break a line are \x01 until the end.
sub inline {
  my ($n, $s) = @_;
  my @code;
  $s =~ s{`([^`]+)`}{ my $c = $1; $c =~ s/ /\x01/g; $c = "\"$c\"" if $c =~ /\x01/ && $c !~ /"/; push @code, $c; "\x02" . $#code . "\x03" }ge;
  fail($n, "a backtick without its pair") if $s =~ /`/;
  fail($n, "an image: the text guide cannot show it") if $s =~ /!\[/;
  $s =~ s{<(https?://[^>\s]+)>}{$1}g;
  $s =~ s{\[([^\]]+)\]\(([^)\s]+)\)}{
    my ($label, $to) = ($1, $2);
    if ($to =~ m{\A(https?|mailto):}) { my $bare = $to; $bare =~ s/\Amailto://; $label eq $bare ? $bare : "$label ($bare)" }
    elsif ($to =~ /\A#/) { $label }
    elsif ($to =~ m{\A([a-z0-9_-]+\.md)(#.*)?\z}) { $label eq $1 ? "docs/$1" : "$label (docs/$1)" }
    else { fail($n, "a link to $to: link an address, a place on this page, or a guide beside it") }
  }ge;
  fail($n, "a link that is not [text](address)") if $s =~ /\]\(|\[[^\]]*\]\[/;
  $s =~ s/\*\*([^*]+)\*\*/$1/g;
  $s =~ s/(?<![\w*])\*([^*\s][^*]*?)\*(?![\w*])/"$1"/g;
  fail($n, "an asterisk left over: emphasis that does not close, or write it as `*`") if $s =~ /\*/;
  $s =~ s/\\([!-\/:-\@\[-`{-~])/$1/g;
  $s =~ s/\x02(\d+)\x03/$code[$1]/g;
  return $s;
}

# The words of `text`, wrapped into lines of at most $width columns: the first line begins with
# `first`, the others with `rest`. A code span longer than a line is broken at its spaces after
# all; a word longer than a line stands alone on one.
sub wrap {
  my ($first, $rest, $text) = @_;
  my @out;
  my $line = $first;
  my $empty = 1;
  my @words = map { length($_) > $width - length($rest) ? split(/\x01/, $_) : $_ } split / +/, $text;
  for my $word (@words) {
    next if $word eq "";
    if (!$empty && length($line) + 1 + length($word) > $width) {
      push @out, $line;
      $line = $rest . $word;
    } else {
      $line .= ($empty ? "" : " ") . $word;
    }
    $empty = 0;
  }
  push @out, $line;
  s/\x01/ /g for @out;
  return @out;
}

my @out;
sub blank { push @out, "" if @out && $out[-1] ne ""; }

my $i = 0;
my $after_blank = 1;
while ($i < @text) {
  my ($n, $line) = @{$text[$i]};
  if ($line eq "") { $after_blank = 1; $i++; next; }
  if ($line =~ /\A```/) {
    blank();
    $i++;
    while (1) {
      fail($n, "a code block that is not closed") if $i >= @text;
      last if $text[$i][1] =~ /\A```\s*\z/;
      push @out, "    $text[$i][1]";
      $i++;
    }
    $i++;
    blank();
    $after_blank = 1;
    next;
  }
  if ($after_blank && $line =~ /\A    /) {
    blank();
    while ($i < @text && ($text[$i][1] eq "" || $text[$i][1] =~ /\A    /)) {
      # A blank line inside the block belongs to it when the block goes on after it.
      if ($text[$i][1] eq "") {
        my $j = $i;
        $j++ while $j < @text && $text[$j][1] eq "";
        last unless $j < @text && $text[$j][1] =~ /\A    /;
        push @out, "" for $i .. $j - 1;
        $i = $j;
        next;
      }
      push @out, $text[$i][1];
      $i++;
    }
    blank();
    $after_blank = 1;
    next;
  }
  $after_blank = 0;
  if ($line =~ /\A(#{1,3}) +(.+)\z/) {
    my ($level, $title) = (length $1, inline($n, $2));
    $title =~ s/\x01/ /g;
    fail($n, "a heading longer than $width columns") if length $title > $width;
    if ($level == 1) { blank(); push @out, $title, "=" x length $title; }
    elsif ($level == 2) { blank(); push @out, "" if @out; push @out, $title, "-" x length $title; }
    else { blank(); push @out, $title, "~" x length $title; }
    push @out, "";
    $i++;
    next;
  }
  fail($n, "#### and deeper headings are not converted") if $line =~ /\A#{4,}/;
  fail($n, "a table: the text guide cannot show one; write a list") if $line =~ /\A\s*\|/;
  fail($n, "a quotation: the text guide has none") if $line =~ /\A\s*>/;
  fail($n, "a rule: use a heading") if $line =~ /\A\s*([-*_])( *\1){2,}\s*\z/;
  if ($line =~ /\A( *)([-*]|\d+\.) +(.*)\z/) {
    # A list: each item with its further lines, nested by its indent.
    # The open levels, each as [its indent in the source, the column its marker stands at, the
    # marker's width with its space].
    my @levels;
    blank() unless @out && $out[-1] =~ /\A *([-*]|\d+\.) /;
    while ($i < @text && $text[$i][1] =~ /\A( *)([-*]|\d+\.) +(.*)\z/) {
      my ($item_n, $indent, $marker, $words) = ($text[$i][0], length $1, $2, $3);
      pop @levels while @levels && $levels[-1][0] > $indent;
      my $shown = $marker eq "*" ? "-" : $marker;
      if (@levels && $levels[-1][0] == $indent) { $levels[-1][2] = length($shown) + 1; }
      else { push @levels, [$indent, @levels ? $levels[-1][1] + $levels[-1][2] : 0, length($shown) + 1]; }
      my $lead = " " x $levels[-1][1];
      $i++;
      while ($i < @text && $text[$i][1] ne "" && $text[$i][1] !~ /\A *([-*]|\d+\.) +/) {
        fail($text[$i][0], "a heading or code inside a list item") if $text[$i][1] =~ /\A *(#|```)/;
        (my $more = $text[$i][1]) =~ s/\A +//;
        $words .= " $more";
        $i++;
      }
      push @out, wrap("$lead$shown ", $lead . (" " x (length($shown) + 1)), inline($item_n, $words));
      # A blank line between items of one list keeps it one list.
      if ($i < @text && $text[$i][1] eq "" && $i + 1 < @text && $text[$i + 1][1] =~ /\A *([-*]|\d+\.) +/) {
        push @out, "";
        $i++;
      }
    }
    next;
  }
  fail($n, "an indented line that is neither code (after a blank line) nor part of a list") if $line =~ /\A /;
  # A paragraph: the lines up to a blank one or the start of another block.
  my $words = $line;
  $i++;
  while ($i < @text && $text[$i][1] ne "" && $text[$i][1] !~ /\A(#|```| *([-*]|\d+\.) +| *\|)/) {
    (my $more = $text[$i][1]) =~ s/\A +//;
    $words .= " $more";
    $i++;
  }
  blank();
  push @out, wrap("", "", inline($n, $words));
}
pop @out while @out && $out[-1] eq "";

open(my $to, ">:raw", $out) or die "windows_guide: cannot write $out: $!\n";
print $to map { "$_\r\n" } @out;
close($to) or die "windows_guide: cannot write $out: $!\n";
PERL
