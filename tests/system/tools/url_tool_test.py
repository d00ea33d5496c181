"""vexosharingurl as a program, in a private mount namespace.

  url_tool_test.py BUILD [unittest arguments]
"""

import os
import pathlib
import re
import socket
import subprocess
import unittest

import command_support
from command_support import AS_ALICE, DATABASE, URL_TOOL as TOOL

CONFIGURATION = pathlib.Path("/usr/vexo/etc/sharing-url.conf")
SCHEMA = pathlib.Path("/usr/vexo/share/vexosharing/db_schema")
MANUAL_PAGE = pathlib.Path(__file__).parents[3] / "docs/man/sharing-url.conf.5"

UNKNOWN, LOCAL, CONFIGURED, RELAYED = range(4)


def call(*arguments, **options):
    """Runs the tool with exactly these arguments, texts or bytes."""
    return subprocess.run([TOOL, *arguments], capture_output=True, timeout=60, check=False,
                          env=command_support.environment(), **options)


class UrlToolTest(unittest.TestCase):
    def setUp(self):
        if CONFIGURATION.is_dir():
            CONFIGURATION.rmdir()
        CONFIGURATION.unlink(missing_ok=True)
        command_support.CommandTest.forget()

    def answer(self, *arguments, errors=0):
        done = call(*arguments)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), errors, done.stderr)
        url, kind, rest = done.stdout.decode("ascii").split("\n")
        self.assertEqual(rest, "")
        return url, int(kind)

    def url(self, *arguments):
        return self.answer(*arguments)[0]

    def refusal(self, *arguments, status=2):
        done = call(*arguments)
        self.assertEqual(done.stdout, b"")
        self.assertEqual(done.returncode, status)
        self.assertNotEqual(done.stderr, b"")
        return done.stderr.decode()

    def configure(self, text):
        CONFIGURATION.write_text(text, encoding="utf-8")


class Arguments(UrlToolTest):
    def test_default_port_is_omitted(self):
        for port in ("0", "443", "0443"):
            self.assertEqual(self.url("a", port, "1", "nas.example", ""),
                             "https://nas.example/sharing/a")
        for port in ("0", "80"):
            self.assertEqual(self.url("a", port, "0", "nas.example", ""),
                             "http://nas.example/sharing/a")

    def test_other_port_is_in_the_url(self):
        self.assertEqual(self.url("a", "80", "1", "nas.example", ""),
                         "https://nas.example:80/sharing/a")
        self.assertEqual(self.url("a", "443", "0", "nas.example", ""),
                         "http://nas.example:443/sharing/a")
        self.assertEqual(self.url("a", "65535", "1", "::1", ""),
                         "https://[::1]:65535/sharing/a")

    def test_invalid_port_is_an_error(self):
        for port in ("", "-1", "+1", "65536", "99999999999999999999", "1x", " 1", "0x50"):
            self.assertIn("PORT", self.refusal("a", port, "1", "nas.example", ""))

    def test_invalid_https_flag_is_an_error(self):
        for flag in ("", "2", "true", "https", "01"):
            self.assertIn("HTTPS", self.refusal("a", "0", flag, "nas.example", ""))

    def test_hash_is_one_escaped_segment(self):
        self.assertEqual(self.url("aZ09-._~", "0", "1", "h.example", ""),
                         "https://h.example/sharing/aZ09-._~")
        self.assertEqual(self.url("a/b?c#d%20 \n'\"é", "0", "1", "h.example", ""),
                         "https://h.example/sharing/a%2Fb%3Fc%23d%2520%20%0A%27%22%C3%A9")
        self.assertEqual(self.url(b"\xff", "0", "1", "h.example", ""),
                         "https://h.example/sharing/%FF")

    def test_empty_hash_or_dot_segment_is_an_error(self):
        for name in ("", ".", ".."):
            self.assertIn("HASH", self.refusal(name, "0", "1", "nas.example", ""))

    def test_prefix_is_escaped_segment_by_segment(self):
        for prefix in ("apps/my photos", "/apps/my photos/", "//apps///my photos"):
            self.assertEqual(self.url("a", "0", "1", "h.example", prefix),
                             "https://h.example/apps/my%20photos/sharing/a")
        self.assertEqual(self.url("a", "0", "1", "h.example", "100%/a?b"),
                         "https://h.example/100%25/a%3Fb/sharing/a")
        self.assertEqual(self.url("a", "0", "1", "h.example", "/"),
                         "https://h.example/sharing/a")

    def test_dot_segment_in_the_prefix_is_an_error(self):
        for prefix in ("..", "a/../b", "./a", "a/."):
            self.assertIn("PREFIX", self.refusal("a", "0", "1", "h.example", prefix))

    def test_wrong_number_of_arguments_shows_the_usage(self):
        for arguments in ((), ("a",), ("a", "0", "1", ""), ("a", "0", "1", "", "", "")):
            self.assertIn("usage:", self.refusal(*arguments))

    def test_help_is_on_standard_output(self):
        done = call("--help")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn(b"Example:", done.stdout)

    def test_version_is_one_line(self):
        done = call("--version")
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertRegex(done.stdout, rb"\Avexosharingurl \d+\.\d+\.\d+\n\Z")

    def test_hash_named_like_an_option_is_a_hash(self):
        for option in ("--check", "--help", "--version"):
            self.assertEqual(self.url(option, "0", "1", "h.example", ""),
                             f"https://h.example/sharing/{option}")

    def test_unknown_option_shows_the_usage(self):
        for option in ("--nonsense", "-h", ""):
            self.assertIn("usage:", self.refusal(option))

    def test_output_that_cannot_be_written_is_an_error(self):
        reader, gone = os.pipe()
        os.close(reader)

        for output in (gone, os.open("/dev/full", os.O_WRONLY)):
            for arguments in (("a", "0", "1", "h.example", ""), ("--help",), ("--version",)):
                done = subprocess.run([TOOL, *arguments], stdout=output,
                                      stderr=subprocess.PIPE, check=False)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b"cannot write to standard output", done.stderr)
            os.close(output)

    def test_closed_output_is_an_error(self):
        done = subprocess.run([TOOL, "a", "0", "1", "h.example", ""], stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.close(1), check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn(b"standard output is closed", done.stderr)

    def test_other_closed_streams_do_not_matter(self):
        done = call("a", "0", "1", "", "", preexec_fn=lambda: os.close(0))
        self.assertEqual(done.returncode, 0)
        self.configure("nonsense\nbase = https://h.example\n")
        done = subprocess.run([TOOL, "a", "0", "1", "", ""], stdout=subprocess.PIPE,
                              preexec_fn=lambda: os.close(2), check=False)
        self.assertEqual((done.returncode, done.stdout),
                         (0, b"https://h.example/sharing/a\n2\n"))


class Host(UrlToolTest):
    def host(self, text):
        url = self.url("a", "0", "1", text, "")
        self.assertTrue(url.startswith("https://") and url.endswith("/sharing/a"), url)
        return url[len("https://"):-len("/sharing/a")]

    def test_name_is_lower_case(self):
        self.assertEqual(self.host("NAS.Example.ORG"), "nas.example.org")
        self.assertEqual(self.host("nas.example.org."), "nas.example.org.")

    def test_ipv6_address_is_bracketed_and_short(self):
        for text in ("2001:DB8:0:0::1", "[2001:db8::1]"):
            self.assertEqual(self.host(text), "[2001:db8::1]")
        self.assertEqual(self.host("::ffff:192.0.2.1"), "[::ffff:192.0.2.1]")

    def test_zone_id_is_an_error(self):
        for text in ("fe80::1%eth0", "[fe80::1%25eth0]"):
            self.assertIn("zone", self.refusal("a", "0", "1", text, ""))

    def test_name_outside_ascii_is_percent_encoded(self):
        self.assertEqual(self.host("bücher.example"), "b%C3%BCcher.example")
        self.assertEqual(self.host("名前.example"), "%E5%90%8D%E5%89%8D.example")

    def test_name_that_is_not_utf8_is_an_error(self):
        for text in (b"\xff.example", b"\xc0\xaf", b"\xe2\x82", b"\xed\xa0\x80",
                     b"\xf4\x90\x80\x80", b"\x80", b"a\xc3b", b"\xe0\x80\x80"):
            self.assertIn("UTF-8", self.refusal("a", "0", "1", text, ""))

    def test_character_not_allowed_in_a_host_is_an_error(self):
        for text in ("a b", "a/b", "user@a", "a?b", "a#b", "a%2eb", "a\nb", "a\\b", "a;b",
                     "a:80", "[::1]:80", "[::1", "::1]", "[nas]", "[]", "[v1.x]", "1:2"):
            self.refusal("a", "0", "1", text, "")

    def test_empty_label_is_an_error(self):
        for text in (".", ".a", "a..b", "a.."):
            self.refusal("a", "0", "1", text, "")

    def test_host_ending_in_a_number_must_be_an_ipv4_address(self):
        self.assertEqual(self.host("192.0.2.7"), "192.0.2.7")
        for text in ("256.1.1.1", "1.2.3", "017.0.0.1", "2130706433", "nas.1", "192.0.2.7.",
                     "1.2.3.", "0x7f000001", "0x7F.1", "nas.0xff", "nas.0x"):
            self.assertIn("IPv4", self.refusal("a", "0", "1", text, ""))
        for text in ("1.example", "nas.a1", "nas.0xyz", "nas.0x1g", "x1"):
            self.assertEqual(self.host(text), text)

    def test_long_name_is_an_error(self):
        self.host("a" * 255)
        self.refusal("a", "0", "1", "a" * 256, "")


class Type(UrlToolTest):
    def test_given_host_of_the_local_network_is_local(self):
        for host in ("192.168.1.2", "10.0.0.1", "172.16.0.1", "172.31.255.255", "127.0.0.1",
                     "127.255.0.1", "169.254.3.4", "::1", "fe80::1", "fd00::1", "::ffff:10.0.0.1",
                     "nas", "nas.", "nas.local", "NAS.Home.ARPA", "localhost"):
            self.assertEqual(self.answer("a", "0", "1", host, "")[1], LOCAL, host)

    def test_any_other_given_host_is_unknown(self):
        for host in ("192.0.2.1", "172.32.0.1", "172.15.0.1", "11.0.0.1", "2001:db8::1",
                     "::ffff:192.0.2.1", "nas.example", "notlocal.example", "xlocal.org"):
            self.assertEqual(self.answer("a", "0", "1", host, "")[1], UNKNOWN, host)

    def test_machine_name_is_local(self):
        url, kind = self.answer("a", "0", "0", "", "")
        self.assertEqual(url, f"http://{socket.gethostname().lower()}/sharing/a")
        self.assertEqual(kind, LOCAL)

    def test_machine_name_not_valid_in_a_url_fails(self):
        done = subprocess.run(
            ["unshare", "--uts", "sh", "-c",
             f"echo 'no name!' > /proc/sys/kernel/hostname; {TOOL} a 0 1 '' ''"],
            capture_output=True, check=False)
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertIn(b"host name of this machine", done.stderr)

    def test_base_is_configured(self):
        self.configure("base = https://share.example.org\n")

        self.assertEqual(self.answer("a", "0", "0", "", "")[1], CONFIGURED)

    def test_type_of_the_base_can_be_relayed(self):
        for order in ("base = https://r.example\ntype = relayed\n",
                      "type=relayed\nbase=https://r.example\n"):
            self.configure(order)
            self.assertEqual(self.answer("a", "0", "0", "", "")[1], RELAYED)

    def test_type_without_a_base_changes_nothing(self):
        self.configure("type = relayed\n")

        self.assertEqual(self.answer("a", "0", "0", "", "")[1], LOCAL)


class Base(UrlToolTest):
    def test_port_0_takes_scheme_and_port_of_the_base(self):
        self.configure("base = https://share.example.org:5001/prefix\n")

        self.assertEqual(self.url("a", "0", "0", "", ""),
                         "https://share.example.org:5001/prefix/sharing/a")

    def test_given_port_takes_scheme_and_port_of_the_call(self):
        self.configure("base = https://share.example.org:5001/prefix\n")

        self.assertEqual(self.url("a", "8080", "0", "", ""),
                         "http://share.example.org:8080/prefix/sharing/a")
        self.assertEqual(self.url("a", "443", "1", "", ""),
                         "https://share.example.org/prefix/sharing/a")

    def test_given_prefix_follows_the_path_of_the_base(self):
        self.configure("base = https://share.example.org/nas/\n")

        self.assertEqual(self.url("a", "0", "1", "", "my photos"),
                         "https://share.example.org/nas/my%20photos/sharing/a")

    def test_given_host_replaces_the_base(self):
        self.configure("base = https://share.example.org:5001/prefix\ntype = relayed\n")

        self.assertEqual(self.answer("a", "0", "0", "nas", "x"),
                         ("http://nas/x/sharing/a", LOCAL))

    def test_base_is_normalized(self):
        for base, url in (
                ("HTTPS://Share.Example.ORG:443", "https://share.example.org"),
                ("http://h.example:80/", "http://h.example"),
                ("http://h.example:", "http://h.example"),
                ("http://[2001:DB8::1]:8080/a", "http://[2001:db8::1]:8080/a"),
                ("http://bücher.example/é", "http://b%C3%BCcher.example/%C3%A9"),
                ("http://h.example/%7ea/%2f/b;c=1,(x)@:", "http://h.example/~a/%2F/b;c=1,(x)@:"),
                ("http://h.example//a//b//", "http://h.example/a/b")):
            self.configure(f"base = {base}\n")
            self.assertEqual(self.url("h", "0", "0", "", ""), url + "/sharing/h", base)

    def test_comments_blanks_and_line_ends_do_not_matter(self):
        self.configure("# comment\n\n \t\r\n  base=https://a.example  # port 443\r\n")

        self.assertEqual(self.url("h", "0", "0", "", ""), "https://a.example/sharing/h")

    def test_last_valid_line_counts(self):
        self.configure("base = https://a.example\nbase = https://b.example\n")

        self.assertEqual(self.url("h", "0", "0", "", ""), "https://b.example/sharing/h")

    def test_wrong_lines_are_reported_and_ignored(self):
        wrong = ["nonsense", "base", "host = a", "prefix = a/../b", "host.photos = a",
                 "base. = https://a.example", "base.photos = ftp://a.example",
                 "type.photos = local", "prefix.photos = ..",
                 "type = local", "type =", "base =", "= x",
                 "base = share.example.org", "base = ftp://a.example", "base = https://",
                 "base = https:///a", "base = https://u@a.example", "base = https://a:0",
                 "base = https://a:65536", "base = https://a:1x", "base = https://::1/",
                 "base = https://u:p@a.example", "base = https://[fe80::1%25eth0]",
                 "base = https://a.example/?x=1", "base = https://a.example?x",
                 "base = https://a.example/../b", "base = https://a.example/%2e%2E/b",
                 "base = https://a.example/%zz", "base = https://a.example/%4",
                 "base = https://a.example/a b", "base = https://a.example/<x>"]
        self.configure("base = https://good.example\n" + "\n".join(wrong))

        done = call("h", "0", "0", "", "")
        self.assertEqual(done.stdout, b"https://good.example/sharing/h\n2\n")
        told = done.stderr.decode().splitlines()
        self.assertEqual([line.split(": line ignored: ")[0] for line in told],
                         [f"vexosharingurl: {CONFIGURATION}:{number}"
                          for number in range(2, len(wrong) + 2)])

    def test_query_is_named_in_the_message(self):
        for base in ("https://a.example?x", "https://a.example/?x", "https://a.example/b?x"):
            self.configure(f"base = {base}\n")
            self.assertIn(b"a query", call("h", "0", "0", "", "").stderr)

    def test_secret_in_a_wrong_line_is_not_repeated(self):
        self.configure("base = https://user:hidden@a.example\n")

        self.assertNotIn(b"hidden", call("h", "0", "0", "", "").stderr)

    def test_garbage_is_ignored(self):
        CONFIGURATION.write_bytes(bytes(range(256)) * 40)

        done = call("h", "0", "0", "", "")
        self.assertEqual(done.returncode, 0)
        self.assertIn(b"line ignored", done.stderr)

    def test_line_with_a_nul_byte_is_ignored(self):
        CONFIGURATION.write_bytes(b"base = http://[::1\0x]\nbase = http\0s://a.example\n"
                                  b"base = https://a.example #\0\n")

        url, kind = self.answer("h", "0", "0", "", "", errors=3)
        self.assertEqual(kind, LOCAL, url)

    def test_last_line_needs_no_newline(self):
        self.configure("base = https://a.example")

        self.assertEqual(self.url("h", "0", "0", "", ""), "https://a.example/sharing/h")

    def test_file_that_cannot_be_read_fails(self):
        CONFIGURATION.mkdir()

        self.assertIn(str(CONFIGURATION), self.refusal("h", "0", "0", "", "", status=1))

    def test_file_that_the_caller_may_not_read_fails(self):
        self.configure("base = https://a.example\n")
        CONFIGURATION.chmod(0o600)

        done = call("h", "0", "0", "", "", **AS_ALICE)
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertIn(f"{CONFIGURATION}: Permission denied".encode(), done.stderr)


class ProjectTest(UrlToolTest):
    """With link a of the project photos, and link b of the project music."""

    def setUp(self):
        super().setUp()
        self.link("a", "photos")
        self.link("b", "music")

    @staticmethod
    def link(name, project):
        """Stores the link, and creates the database first."""
        if not DATABASE.exists():
            with command_support.sqlite3.connect(DATABASE) as connection:
                connection.execute("PRAGMA journal_mode = WAL")
                for file in sorted(SCHEMA.iterdir()):
                    connection.executescript(file.read_text(encoding="utf-8"))
            connection.close()
            os.chown(DATABASE, 1, 1)
        command_support.CommandTest.sql(
            "INSERT INTO entry VALUES (NULL, ?, ?, 1, 0, 0, 0, 0, 0, 0, '{}')", name, project)


class Project(ProjectTest):
    GENERAL = "base = https://nas.example/nas\n"
    PHOTOS = "base.photos = https://photos.example\n"

    def test_base_of_the_project_replaces_the_general_one(self):
        self.configure(self.GENERAL + self.PHOTOS)

        self.assertEqual(self.answer("a", "0", "0", "", ""),
                         ("https://photos.example/sharing/a", CONFIGURED))
        self.assertEqual(self.url("b", "0", "0", "", ""), "https://nas.example/nas/sharing/b")

    def test_prefix_of_the_project_follows_the_path_of_the_base(self):
        self.configure(self.GENERAL + "prefix.photos = my photos/app\n")

        self.assertEqual(self.url("a", "0", "0", "", ""),
                         "https://nas.example/nas/my%20photos/app/sharing/a")
        self.assertEqual(self.url("b", "0", "0", "", ""), "https://nas.example/nas/sharing/b")

    def test_base_and_prefix_of_the_project_go_together(self):
        self.configure(self.PHOTOS + "prefix.photos = p\n")

        self.assertEqual(self.url("a", "0", "0", "", ""), "https://photos.example/p/sharing/a")

    def test_prefix_of_the_project_follows_the_host_of_the_call(self):
        self.configure("prefix.photos = p\n" + self.PHOTOS)

        self.assertEqual(self.answer("a", "0", "1", "nas.example", ""),
                         ("https://nas.example/p/sharing/a", UNKNOWN))

    def test_prefix_of_the_project_follows_the_name_of_the_machine(self):
        self.configure("prefix.photos = p\n")

        self.assertEqual(self.answer("a", "0", "0", "", ""),
                         (f"http://{socket.gethostname().lower()}/p/sharing/a", LOCAL))

    def test_prefix_of_the_call_replaces_that_of_the_project(self):
        self.configure(self.PHOTOS + "prefix.photos = p\n")

        self.assertEqual(self.url("a", "0", "0", "", "q"), "https://photos.example/q/sharing/a")
        self.assertEqual(self.url("a", "0", "0", "", "/"), "https://photos.example/sharing/a")

    def test_project_takes_general_settings_that_it_does_not_have(self):
        self.configure(self.PHOTOS + "prefix = all\ntype = relayed\n")

        self.assertEqual(self.answer("a", "0", "0", "", ""),
                         ("https://photos.example/all/sharing/a", RELAYED))

    def test_settings_of_the_project_replace_the_general_ones(self):
        self.configure("base = https://r.example\nprefix = all\ntype = relayed\n" +
                       self.PHOTOS + "prefix.photos =\ntype.photos = configured\n")

        self.assertEqual(self.answer("a", "0", "0", "", ""),
                         ("https://photos.example/sharing/a", CONFIGURED))
        self.assertEqual(self.answer("b", "0", "0", "", ""),
                         ("https://r.example/all/sharing/b", RELAYED))

    def test_wrong_setting_of_the_project_leaves_the_general_one(self):
        self.configure(self.GENERAL + "base.photos = photos.example\n")

        url, _ = self.answer("a", "0", "0", "", "", errors=1)
        self.assertEqual(url, "https://nas.example/nas/sharing/a")

    def test_project_name_may_have_dots_quotes_and_spaces(self):
        self.link("it's", "org.example's photo app")
        self.configure(self.GENERAL + "base.org.example's photo app = https://p.example\n")

        self.assertEqual(self.url("it's", "0", "0", "", ""), "https://p.example/sharing/it%27s")

    def test_system_account_looks_up_the_project(self):
        self.configure(self.GENERAL + self.PHOTOS)

        done = call("a", "0", "0", "", "", user=1, group=1, extra_groups=[])
        self.assertEqual(done.stdout, b"https://photos.example/sharing/a\n2\n")

    def test_unknown_link_has_the_general_base(self):
        self.configure(self.GENERAL + self.PHOTOS)

        self.assertEqual(self.url("unknown", "0", "0", "", ""),
                         "https://nas.example/nas/sharing/unknown")

    def test_missing_or_empty_database_has_no_link_and_is_left_so(self):
        self.configure(self.GENERAL + self.PHOTOS)
        command_support.CommandTest.forget()

        self.assertEqual(self.url("a", "0", "0", "", ""), "https://nas.example/nas/sharing/a")
        self.assertFalse(DATABASE.exists())

        DATABASE.touch()
        self.assertEqual(self.url("a", "0", "0", "", ""), "https://nas.example/nas/sharing/a")
        self.assertEqual(DATABASE.stat().st_size, 0)

    def test_database_is_not_changed(self):
        self.configure(self.GENERAL + self.PHOTOS)
        command_support.CommandTest.sql("PRAGMA user_version = 1")
        command_support.CommandTest.sql("PRAGMA wal_checkpoint(TRUNCATE)")
        before = DATABASE.read_bytes()

        self.url("a", "0", "0", "", "")
        self.assertEqual(DATABASE.read_bytes(), before)

    def test_writer_does_not_delay_the_lookup(self):
        self.configure(self.GENERAL + self.PHOTOS)
        connection = command_support.sqlite3.connect(DATABASE, isolation_level=None)
        self.addCleanup(connection.close)
        connection.execute("BEGIN IMMEDIATE")
        connection.execute("UPDATE entry SET project_name = 'music'")

        self.assertEqual(self.url("a", "0", "0", "", ""), "https://photos.example/sharing/a")

    def test_lookup_that_fails_is_an_error(self):
        self.configure(self.GENERAL + self.PHOTOS)
        done = call("a", "0", "0", "", "", **AS_ALICE)
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertIn(f"cannot look up the project of the link in {DATABASE}: Permission denied",
                      done.stderr.decode())

        command_support.CommandTest.sql("DROP TABLE entry")
        self.assertIn("no such table", self.refusal("a", "0", "0", "", "", status=1))

        command_support.CommandTest.forget()
        DATABASE.mkdir()
        self.addCleanup(DATABASE.rmdir)
        self.assertIn("cannot open the database", self.refusal("a", "0", "0", "", "", status=1))

    def test_database_is_not_needed_without_settings_of_a_project(self):
        self.configure(self.GENERAL + "prefix = all\n")

        done = call("a", "0", "0", "", "", **AS_ALICE)
        self.assertEqual(done.stdout, b"https://nas.example/nas/all/sharing/a\n2\n")


class Check(UrlToolTest):
    def check(self, status):
        """The lines of a check that ends with this status."""
        done = call("--check")
        self.assertEqual((done.returncode, done.stdout), (status, b""), done.stderr)
        return done.stderr.decode().splitlines()

    def test_good_or_missing_file_prints_nothing(self):
        self.assertEqual(self.check(0), [])
        self.configure("base = https://a.example\nprefix.photos = photos\n")
        self.assertEqual(self.check(0), [])

    def test_each_wrong_line_is_reported_with_its_number(self):
        self.configure("base = a.example\n\nbase = https://a.example\nbase.x = ftp://a\n")

        self.assertEqual(self.check(1), [
            f"vexosharingurl: {CONFIGURATION}:{number}: line ignored: "
            "the URL must begin with http:// or https://" for number in (1, 4)])

    def test_file_that_cannot_be_read_is_reported(self):
        CONFIGURATION.mkdir()

        self.assertEqual(self.check(1), [f"vexosharingurl: {CONFIGURATION}: not a regular file"])

    def test_machine_name_not_valid_in_a_url_is_reported_without_a_base(self):
        def check():
            return subprocess.run(
                ["unshare", "--uts", "sh", "-c",
                 f"echo 'no name!' > /proc/sys/kernel/hostname; {TOOL} --check"],
                capture_output=True, check=False)

        self.assertEqual(check().returncode, 1)
        self.assertIn(b"host name of this machine", check().stderr)
        self.configure("base = https://a.example\n")
        self.assertEqual((check().returncode, check().stderr), (0, b""))


class ManualPage(ProjectTest):
    def test_examples_are_valid_and_give_the_urls_after_them(self):
        self.link("c", "another")
        text = MANUAL_PAGE.read_text(encoding="utf-8")
        examples = re.findall(r"^\.EX\n(.*?)^\.EE$(.*?)(?=^\.EX|^\.SH)", text,
                              re.DOTALL | re.MULTILINE)
        self.assertEqual(len(examples), 2)
        for settings, explanation in examples:
            self.configure(settings)
            documented = re.findall(r"https://\S+/sharing/HASH", explanation)
            printed = {self.url(link, "0", "0", "", "")[:-1] + "HASH" for link in "abc"}
            self.assertEqual(printed, set(documented))


class Length(UrlToolTest):
    def test_url_that_the_library_would_cut_is_an_error(self):
        most = 4094 - len("https://nas.example/sharing/")
        self.assertEqual(len(self.url("h" * most, "0", "1", "nas.example", "")), 4094)
        self.assertIn("4094", self.refusal("h" * (most + 1), "0", "1", "nas.example", ""))

    def test_huge_arguments_are_errors(self):
        self.refusal("h" * 100000, "0", "1", "nas.example", "")
        self.refusal("h", "0", "1", "nas.example", "/p" * 50000)
        self.refusal("h", "0", "1", "n" * 100000, "")
        self.refusal("h", "9" * 100000, "1", "nas.example", "")


if __name__ == "__main__":
    command_support.main("vexosharingurl")
