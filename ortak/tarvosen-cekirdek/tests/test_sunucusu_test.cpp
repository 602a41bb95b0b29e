// The test server answers as a plain HTTPS client sees it (curl's easy interface, not
// the engine), so the engine's tests can trust its Range handling and its faults.

#include "destek/test_sunucusu.hpp"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

using destek::Cevap;
using destek::TestSunucusu;
using namespace std::chrono_literals;

// `kod` tells how the transfer went and `durum` what the server answered. A 404 or 503 still
// leaves `kod` at CURLE_OK, while a body cut short has a good status and a failing `kod`. `durum`
// stays 0 when no answer arrived.
struct Sonuc {
  CURLcode kod = CURLE_OK;
  long durum = 0;
  std::string govde;
  std::string basliklar;
};

// Serves both the body and the header lines. curl's data has no terminating zero, so the length is
// passed on, and returning any other number than the one received would make curl abort the
// transfer.
std::size_t ekle(char* veri, std::size_t boyut, std::size_t adet, void* hedef) {
  static_cast<std::string*>(hedef)->append(veri, boyut * adet);
  return boyut * adet;
}

// Each call uses a new handle, so no connection is carried over from an earlier request. It blocks
// until the answer ends or five seconds pass, which is why tests that hold an answer back call it
// from a thread.
Sonuc getir(const TestSunucusu& sunucu, const std::string& adres, const std::string& aralik = {}) {
  Sonuc s;
  CURL* c = curl_easy_init();
  curl_blob ca{const_cast<char*>(destek::test_ca_pem().data()), destek::test_ca_pem().size(),
               CURL_BLOB_COPY};
  curl_slist* yon = nullptr;
  for (const auto& y : sunucu.indirici_ortami().baglanti_yonlendirmeleri) {
    yon = curl_slist_append(yon, y.c_str());
  }
  curl_easy_setopt(c, CURLOPT_URL, adres.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca);
  // Sends the connection to the test server while the URL keeps its host name, so names such as
  // a.test need no DNS and still reach the server as Host and SNI.
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, yon);
  // Turns off proxies set in the environment, which would otherwise get the request instead of the
  // test server.
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ekle);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &s.govde);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ekle);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &s.basliklar);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
  if (!aralik.empty()) {
    // curl adds the unit itself: "2-5" goes out as "bytes=2-5".
    curl_easy_setopt(c, CURLOPT_RANGE, aralik.c_str());
  }
  s.kod = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &s.durum);
  curl_easy_cleanup(c);
  // curl does not copy this list, so it may be freed only after the transfer is over.
  curl_slist_free_all(yon);
  return s;
}

TEST(TestSunucusu, ServesRangesAsHttpSays) {
  TestSunucusu sunucu;
  sunucu.rota("/d", {Cevap::dosya("0123456789")});
  struct Durum {
    std::string aralik;
    long durum;
    std::string govde;
    std::string icerik_araligi;  // "" when none is expected
  };
  // With ten bytes the last index is 9, so "8-20" is cut to 8-9 and "-3" means the last three
  // bytes, 7-9. "10-" starts just past the end and gets 416, while a range that is ignored gets
  // the whole file with 200.
  const Durum durumlar[] = {
      {"", 200, "0123456789", ""},
      {"2-5", 206, "2345", "Content-Range: bytes 2-5/10"},
      {"7-", 206, "789", "Content-Range: bytes 7-9/10"},
      {"8-20", 206, "89", "Content-Range: bytes 8-9/10"},
      {"-3", 206, "789", "Content-Range: bytes 7-9/10"},
      {"10-", 416, "", "Content-Range: bytes */10"},
      {"0-1,4-5", 200, "0123456789", ""},  // several ranges: ignored
      {"5-2", 200, "0123456789", ""},      // malformed: ignored
  };
  for (const auto& d : durumlar) {
    SCOPED_TRACE(d.aralik);
    const auto s = getir(sunucu, "https://a.test/d", d.aralik);
    ASSERT_EQ(s.kod, CURLE_OK) << curl_easy_strerror(s.kod);
    EXPECT_EQ(s.durum, d.durum);
    EXPECT_EQ(s.govde, d.govde);
    if (d.icerik_araligi.empty()) {
      EXPECT_EQ(s.basliklar.find("Content-Range"), std::string::npos);
    } else {
      // The line end is part of the search, so a total of 10 does not also match one that begins
      // with 10, such as 100.
      EXPECT_NE(s.basliklar.find(d.icerik_araligi + "\r\n"), std::string::npos) << s.basliklar;
    }
  }
  const auto kayitlar = sunucu.kayitlar();
  ASSERT_EQ(kayitlar.size(), std::size(durumlar));
  // The log keeps the order of the requests, so index 1 belongs to the "2-5" case. `gonderilen` is
  // 4 because it counts the bytes of the range, not of the file.
  EXPECT_EQ(kayitlar[1].aralik, "bytes=2-5");
  EXPECT_EQ(kayitlar[1].host, "a.test");
  EXPECT_EQ(kayitlar[1].sni, "a.test");
  EXPECT_EQ(kayitlar[1].hedef, "/d");
  EXPECT_EQ(kayitlar[1].gonderilen, 4u);
}

TEST(TestSunucusu, PlaysScriptsPerHostAndRepeatsTheLastStep) {
  TestSunucusu sunucu;
  Cevap mesgul = Cevap::durumlu(503, "meşgul");
  mesgul.basliklar.emplace_back("Retry-After", "7");
  sunucu.rota("/s", {mesgul, Cevap::dosya("tamam")});
  // A route with a host goes before the one for any host and has its own script, so the requests
  // to a.test do not use up its steps.
  sunucu.rota("b.test", "/s", {Cevap::dosya("b")});

  auto s = getir(sunucu, "https://a.test/s");
  EXPECT_EQ(s.durum, 503);
  EXPECT_NE(s.basliklar.find("Retry-After: 7\r\n"), std::string::npos);
  EXPECT_EQ(getir(sunucu, "https://a.test/s").govde, "tamam");
  EXPECT_EQ(getir(sunucu, "https://a.test/s").govde, "tamam");
  EXPECT_EQ(getir(sunucu, "https://b.test/s").govde, "b");
  EXPECT_EQ(getir(sunucu, "https://a.test/yok").durum, 404);
  // The count goes by path across hosts: three requests to a.test and one to b.test.
  EXPECT_EQ(sunucu.istek_sayisi("/s"), 4u);
}

TEST(TestSunucusu, SelectorAnswersByTheRequest) {
  TestSunucusu sunucu;
  sunucu.rota("", "/sec", [&](const destek::IstekKaydi& istek) {
    // The server may be asked from inside: the selector runs outside its lock.
    EXPECT_EQ(sunucu.kayitlar().size(), sunucu.istek_sayisi("/sec"));
    if (istek.aralik == "bytes=0-1") {
      return Cevap::durumlu(503);
    }
    return Cevap::dosya("abcd");
  });
  EXPECT_EQ(getir(sunucu, "https://c.test/sec", "0-1").durum, 503);
  // The selector returns the whole body and the server cuts the range from it, so bytes 1-2 of
  // "abcd" arrive as "bc".
  EXPECT_EQ(getir(sunucu, "https://c.test/sec", "1-2").govde, "bc");
}

// `kes` and `uzun` both break the promised length, one by sending 4 of 10 bytes and the other by
// announcing 15 and sending 10, so curl reports a partial file. Without an announced length curl
// has nothing to compare with, and the same body counts as complete.
TEST(TestSunucusu, ScriptedFaultsReachTheClient) {
  TestSunucusu sunucu;
  Cevap kes = Cevap::dosya("0123456789");
  kes.kes_sonra = 4;
  Cevap ters = Cevap::dosya("0123456789");
  ters.ters_bayt = 3;
  Cevap uzun = Cevap::dosya("0123456789");
  uzun.uzunluk_farki = 5;
  Cevap uzunluksuz = Cevap::dosya("0123456789");
  uzunluksuz.uzunluksuz = true;
  sunucu.rota("/kes", {kes});
  sunucu.rota("/ters", {ters});
  sunucu.rota("/uzun", {uzun});
  sunucu.rota("/uzunluksuz", {uzunluksuz});

  auto s = getir(sunucu, "https://a.test/kes");
  EXPECT_EQ(s.kod, CURLE_PARTIAL_FILE);
  EXPECT_EQ(s.govde, "0123");
  s = getir(sunucu, "https://a.test/ters");
  EXPECT_EQ(s.govde, std::string("012") + static_cast<char>(~'3') + "456789");
  // A flipped byte outside the requested range leaves the range as it is.
  EXPECT_EQ(getir(sunucu, "https://a.test/ters", "5-6").govde, "56");
  // The position of the flipped byte counts from the start of the file, not of the range: index 3
  // is the second byte of the range 2-4.
  EXPECT_EQ(getir(sunucu, "https://a.test/ters", "2-4").govde,
            std::string("2") + static_cast<char>(~'3') + "4");
  s = getir(sunucu, "https://a.test/uzun");
  EXPECT_EQ(s.kod, CURLE_PARTIAL_FILE);
  s = getir(sunucu, "https://a.test/uzunluksuz");
  EXPECT_EQ(s.kod, CURLE_OK);
  EXPECT_EQ(s.govde, "0123456789");
}

TEST(TestSunucusu, LatchHoldsTheAnswerUntilOpened) {
  TestSunucusu sunucu;
  auto mandal = std::make_shared<destek::Mandal>();
  Cevap c = Cevap::dosya("geç");
  c.mandal = mandal;
  sunucu.rota("/m", {c});
  Sonuc s;
  std::thread istemci([&] { s = getir(sunucu, "https://a.test/m"); });
  // Waiting until the server has reached the latch makes the two counts below certain; without it
  // the request might not have arrived yet.
  ASSERT_TRUE(mandal->bekleyen_olana_kadar(1, 5s));
  EXPECT_EQ(sunucu.suren_cevap(), 1);
  EXPECT_EQ(sunucu.canli_baglanti("a.test"), 1);
  mandal->ac();
  istemci.join();
  EXPECT_EQ(s.govde, "geç");
  // The client can finish before the server has closed its side, so the server is given time to
  // become idle before the totals are read.
  EXPECT_TRUE(sunucu.bosalana_kadar(5s));
  EXPECT_EQ(sunucu.el_sikisma_sayisi(), 1u);
  EXPECT_EQ(sunucu.en_cok_canli(), 1);
  EXPECT_EQ(sunucu.en_cok_canli("a.test"), 1);
}

TEST(TestSunucusu, StopEndsStalledAnswersAndLatches) {
  auto sunucu = std::make_unique<TestSunucusu>();
  Cevap takil = Cevap::dosya(std::string(1000, 'x'));
  takil.takil_sonra = 10;
  Cevap bekle = Cevap::dosya("y");
  bekle.mandal = std::make_shared<destek::Mandal>();
  sunucu->rota("/takil", {takil});
  sunucu->rota("/bekle", {bekle});
  Sonuc a, b;
  std::thread i1([&] { a = getir(*sunucu, "https://a.test/takil"); });
  std::thread i2([&] { b = getir(*sunucu, "https://b.test/bekle"); });
  ASSERT_TRUE(bekle.mandal->bekleyen_olana_kadar(1, 5s));
  // The latch shows that one answer is waiting, and this loop that the other has sent its ten
  // bytes. Stopping earlier could leave fewer than the ten bytes checked at the end.
  while (sunucu->gonderilen_bayt("/takil") < 10) {
    std::this_thread::sleep_for(5ms);
  }
  // Both clients are still blocked here, and the joins below depend on the stop to end their
  // connections. They must finish before `sunucu` is destroyed, because the threads use it by
  // reference.
  sunucu->durdur();
  i1.join();
  i2.join();
  EXPECT_NE(a.kod, CURLE_OK);
  EXPECT_EQ(a.govde, std::string(10, 'x'));
}

}  // namespace
